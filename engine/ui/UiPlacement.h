#pragma once
#include "engine/Math.h"

namespace kiln {
class Node;
class Transform;
}  // namespace kiln

namespace kiln::ui {

// Where a node's origin is and how it is scaled in the space of one of its ancestors.
struct UiPlacement {
  Vector2 origin;
  Vector2 scale{1, 1};

  // The node itself in its parent's space.
  static UiPlacement Local(const Transform& transform);
  // Carries a placement in a node's space to its parent's: the node's scale, rotation and position apply.
  void StepUp(const Transform& transform);
};

// The node in the space of `ancestor` (which it may be itself); in the space of its scene's top when
// `ancestor` is null or not above it.
UiPlacement PlaceIn(const Node& node, const Node* ancestor);

}  // namespace kiln::ui
