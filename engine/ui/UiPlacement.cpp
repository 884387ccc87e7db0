#include "engine/ui/UiPlacement.h"

#include "engine/Node.h"
#include "engine/Transform.h"

namespace kiln::ui {

UiPlacement UiPlacement::Local(const Transform& transform) {
  const Vector3 p = transform.localPosition(), s = transform.localScale();
  return {{p.x, p.y}, {s.x, s.y}};
}

void UiPlacement::StepUp(const Transform& transform) {
  const Vector3 s = transform.localScale(), p = transform.localPosition();
  const Quaternion r = transform.localRotation();
  Vector3 q{origin.x * s.x, origin.y * s.y, 0};
  // Most UI nodes are not turned: spare them the rotation.
  if (r.x != 0 || r.y != 0 || r.z != 0) q = r * q;
  origin = {q.x + p.x, q.y + p.y};
  scale = {scale.x * s.x, scale.y * s.y};
}

UiPlacement PlaceIn(const Node& node, const Node* ancestor) {
  if (&node == ancestor) return {};
  UiPlacement placement = UiPlacement::Local(*node.transform());
  for (const Node* n = node.parent(); n && n != ancestor; n = n->parent()) placement.StepUp(*n->transform());
  return placement;
}

}  // namespace kiln::ui
