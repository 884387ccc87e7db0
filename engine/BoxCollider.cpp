/*
 * Intersects a ray with an oriented box by turning the ray into the box's frame and clipping it
 * against three pairs of parallel faces.
 */
#include "engine/BoxCollider.h"

#include <cmath>
#include <limits>

#include "engine/Transform.h"

namespace kiln {

std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
  const Transform* t = transform();
  const Quaternion rotation = t->rotation();
  const Quaternion toLocal = rotation.Inverse();
  const Vector3 scaled = Vector3::Scale(t->lossyScale(), size);
  // In the box's own axes, centred on it: an axis-aligned slab test.
  const Vector3 o = toLocal * (ray.origin - WorldPoint(center));
  const Vector3 d = toLocal * ray.direction;
  const float origin[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z};
  // A mirrored node has a negative scale; the absolute value keeps each slab's lower bound below
  // its upper one.
  const float half[3] = {std::abs(scaled.x) / 2, std::abs(scaled.y) / 2, std::abs(scaled.z) / 2};
  float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
  int enterAxis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to these faces either misses outright or is not limited by them, and skipping
    // the axis avoids a division by zero.
    if (dir[axis] == 0) {
      if (std::abs(origin[axis]) > half[axis]) return std::nullopt;
      continue;
    }
    float near = (-half[axis] - origin[axis]) / dir[axis], far = (half[axis] - origin[axis]) / dir[axis];
    if (near > far) std::swap(near, far);
    // The ray is inside the box from its last entry to its first exit. With half size 1, origin -5
    // and direction 1 on an axis, near is 4 and far is 6.
    if (near > enter) enter = near, enterAxis = axis;
    leave = std::min(leave, far);
  }
  // Entered behind the origin means the origin is inside (or the box is behind it).
  if (enterAxis < 0 || enter > leave || enter < 0 || enter > maxDistance) return std::nullopt;
  Vector3 normal;
  const float outward = dir[enterAxis] > 0 ? -1.0f : 1.0f;
  (enterAxis == 0 ? normal.x : enterAxis == 1 ? normal.y : normal.z) = outward;
  RaycastHit hit;
  hit.collider = const_cast<BoxCollider*>(this);
  hit.distance = enter;
  hit.point = ray.GetPoint(enter);
  hit.normal = rotation * normal;
  return hit;
}

}  // namespace kiln
