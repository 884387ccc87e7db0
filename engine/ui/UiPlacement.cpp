/*
 * Composes node transforms into 2D maps from a node's space to an ancestor's. SpaceIn folds Child
 * over the chain of parents, and PlaceIn uses the parent's space to place the node itself.
 */
#include "engine/ui/UiPlacement.h"

#include <vector>

#include "engine/Node.h"
#include "engine/Transform.h"

namespace kiln::ui {

UiSpace UiSpace::Child(const Transform& transform) const {
  const Vector3 s = transform.localScale(), p = transform.localPosition();
  const Quaternion r = transform.localRotation();
  // The child's axes; most UI nodes are not turned, which spares them the rotation.
  float a = 1, b = 0, c = 0, d = 1;
  if (r.x != 0 || r.y != 0 || r.z != 0) {
    const Vector3 ex = r * Vector3{1, 0, 0}, ey = r * Vector3{0, 1, 0};
    a = ex.x, b = ex.y, c = ey.x, d = ey.y;
  }
  // Rotation times scale, the axes as columns: a quarter turn about z with scale (2, 3) sends (1,
  // 0) to (0, 2).
  const float l00 = a * s.x, l01 = c * s.y, l10 = b * s.x, l11 = d * s.y;
  UiSpace child;
  child.m00 = m00 * l00 + m01 * l10;
  child.m01 = m00 * l01 + m01 * l11;
  child.m10 = m10 * l00 + m11 * l10;
  child.m11 = m10 * l01 + m11 * l11;
  child.translation = Apply({p.x, p.y});
  child.scale = {scale.x * s.x, scale.y * s.y};
  return child;
}

UiSpace SpaceIn(const Node& node, const Node* ancestor) {
  std::vector<const Node*> chain;
  for (const Node* n = &node; n && n != ancestor; n = n->parent()) chain.push_back(n);
  UiSpace space;
  // The chain was gathered upwards, so it is walked backwards: each Child needs its parent's
  // space.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) space = space.Child(*(*it)->transform());
  return space;
}

UiPlacement PlaceIn(const Node& node, const Node* ancestor) {
  // Starting from the parent would miss the ancestor and climb to the top.
  if (&node == ancestor) return {};
  return PlaceInParent(*node.transform(), node.parent() ? SpaceIn(*node.parent(), ancestor) : UiSpace{});
}

}  // namespace kiln::ui
