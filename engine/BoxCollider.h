#pragma once
#include "engine/Collider.h"

namespace kiln {

// A box of `size` around `center`, in local space; rotated and scaled with its node it is an oriented box.
class BoxCollider : public Collider {
 public:
  Vector3 center;
  Vector3 size{1, 1, 1};

  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
};

}  // namespace kiln
