/*
 * Tests a ray against the colliders of all loaded scenes in one walk, carrying the best hit so far
 * from node to node.
 */
#include "engine/Physics.h"

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace kiln {

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
  Engine* engine = Engine::Current();
  const Vector3 direction = ray.direction.normalized();
  // The negated comparison also refuses a NaN distance; zero passes.
  if (!engine || direction == Vector3{} || !(maxDistance >= 0)) return std::nullopt;
  const Ray unit{ray.origin, direction};
  std::optional<RaycastHit> nearest;
  // The scenes are walked each time: no list of colliders to keep in step with nodes and scenes.
  for (const auto& scene : engine->loadedScenes()) {
    scene->Walk([&](Node& node) {
      // Skipped nodes still return true, since false would end the scene's whole walk, children
      // and siblings included.
      if (!node.activeInHierarchy()) return true;
      if (!(static_cast<unsigned>(layerMask) & (1u << node.layer()))) return true;
      for (const auto& component : node.components()) {
        auto* collider = dynamic_cast<const Collider*>(component.get());
        if (!collider || !collider->enabled || collider->destroyPending()) continue;
        // Once something is hit, its distance is the limit for later colliders, so a hit they
        // return replaces it without a comparison here.
        const float limit = nearest ? nearest->distance : maxDistance;
        if (auto hit = collider->Raycast(unit, limit)) nearest = std::move(hit);
      }
      return true;
    });
  }
  return nearest;
}

}  // namespace kiln
