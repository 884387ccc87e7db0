#pragma once
#include <limits>
#include <optional>

#include "engine/Collider.h"

namespace kiln {

// Queries over the colliders of the running engine's loaded scenes.
class Physics {
 public:
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest hit of the ray within maxDistance among the enabled colliders of active nodes whose layer
  // is in the mask (triggers included); none without an engine or a direction.
  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = kAllLayers);
};

}  // namespace kiln
