#pragma once
#include "engine/Math.h"
#include "engine/Transform.h"

namespace kiln {
class Node;
}

namespace kiln::ui {

// The map from a node's own space to the space of one of its ancestors: rotations and scales as a 2x2
// matrix, the translation, and the scale alone (rotations aside), which sizes rectangles.
struct UiSpace {
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  Vector2 translation;
  Vector2 scale{1, 1};

  Vector2 Apply(Vector2 p) const { return {m00 * p.x + m01 * p.y + translation.x, m10 * p.x + m11 * p.y + translation.y}; }
  // The space of a child node with this transform, inside this space.
  UiSpace Child(const Transform& transform) const;
};

// Where a node's origin is and how it is scaled in the space of one of its ancestors.
struct UiPlacement {
  Vector2 origin;
  Vector2 scale{1, 1};
};

// The node's own space in the space of `ancestor`; in the space of its scene's top when `ancestor` is null
// or not above it.
UiSpace SpaceIn(const Node& node, const Node* ancestor);
// The node in the space of `ancestor` (which it may be itself).
UiPlacement PlaceIn(const Node& node, const Node* ancestor);
// A node placed in its parent's space, given that space.
inline UiPlacement PlaceInParent(const Transform& transform, const UiSpace& parent) {
  const Vector3 p = transform.localPosition(), s = transform.localScale();
  return {parent.Apply({p.x, p.y}), {parent.scale.x * s.x, parent.scale.y * s.y}};
}

}  // namespace kiln::ui
