/*
 * Finds where a ray first enters a sphere, working in world space.
 */
#include "engine/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace kiln {

float SphereCollider::worldRadius() const {
  const Vector3 s = transform()->lossyScale();
  return std::abs(radius) * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

std::optional<RaycastHit> SphereCollider::Raycast(const Ray& ray, float maxDistance) const {
  const Vector3 c = WorldPoint(center);
  const float r = worldRadius();
  const Vector3 toOrigin = ray.origin - c;
  // For a unit direction, hits solve t*t + 2*b*t + c2 = 0. From 5 units away, aimed at the centre
  // of a radius 1 sphere: c2 = 24, b = -5, discriminant 1, distance 4.
  const float c2 = Vector3::Dot(toOrigin, toOrigin) - r * r;
  if (c2 <= 0) return std::nullopt;  // starts inside
  const float b = Vector3::Dot(toOrigin, ray.direction);
  const float discriminant = b * b - c2;
  // A positive b means the ray points away from the centre.
  if (b > 0 || discriminant < 0) return std::nullopt;
  const float distance = -b - std::sqrt(discriminant);
  if (distance > maxDistance) return std::nullopt;
  RaycastHit hit;
  hit.collider = const_cast<SphereCollider*>(this);
  hit.distance = distance;
  hit.point = ray.GetPoint(distance);
  hit.normal = (hit.point - c).normalized();
  return hit;
}

}  // namespace kiln
