#pragma once
#include "engine/Collider.h"

namespace kiln {

// A sphere around `center` in local space; its radius scales by the node's largest absolute scale axis.
class SphereCollider : public Collider {
 public:
  Vector3 center;
  float radius = 0.5f;

  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
  float worldRadius() const;
};

}  // namespace kiln
