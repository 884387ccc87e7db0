/*
 * Positions a node at a chosen point of a rectangle and can stretch its widget to fit. Area finds
 * the rectangle in the root's space, from a clipping panel or the screen. Apply picks the point,
 * shifts it by the offset, maps it back into the parent's space and writes the local position,
 * then the widget's size. Nothing is cached between calls, so each Apply follows the current
 * layout. The name functions convert sides to and from text for field loading.
 */
#include "engine/ui/Anchor.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/UiPlacement.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

namespace {

// Indexed by the enum's value, so the order must match AnchorSide's declaration.
constexpr std::array<std::string_view, 9> kSideNames = {"Center",  "Left",    "Right",      "Top",        "Bottom",
                                                        "TopLeft", "TopRight", "BottomLeft", "BottomRight"};

// Where the side is from the area's centre, in half-sizes.
Vector2 Direction(AnchorSide side) {
  switch (side) {
    case AnchorSide::Center: return {0, 0};
    case AnchorSide::Left: return {-1, 0};
    case AnchorSide::Right: return {1, 0};
    case AnchorSide::Top: return {0, 1};
    case AnchorSide::Bottom: return {0, -1};
    case AnchorSide::TopLeft: return {-1, 1};
    case AnchorSide::TopRight: return {1, 1};
    case AnchorSide::BottomLeft: return {-1, -1};
    case AnchorSide::BottomRight: return {1, -1};
  }
  return {0, 0};
}

// The nearest enabled clipping panel above the node (not on it: a panel anchors inside its own parent's area).
const Panel* ClippingPanelAbove(const Node& node) {
  for (const Node* n = node.parent(); n; n = n->parent())
    if (auto* p = n->GetComponent<Panel>(); p && p->isActiveAndEnabled() && p->clipping) return p;
  return nullptr;
}

}  // namespace

std::optional<AnchorSide> AnchorSideFromName(std::string_view name) {
  for (size_t i = 0; i < kSideNames.size(); ++i)
    if (kSideNames[i] == name) return static_cast<AnchorSide>(i);
  return std::nullopt;
}

// `side` must be one of the nine enumerators; the index is not checked.
std::string_view AnchorSideName(AnchorSide side) { return kSideNames[static_cast<size_t>(side)]; }

bool ConvertField(const FieldValue& value, AnchorSide& out) {
  const auto* name = std::get_if<std::string>(&value);
  const auto side = name ? AnchorSideFromName(*name) : std::nullopt;
  // `out` keeps its value when the field is not a string or names no side.
  if (side) out = *side;
  return side.has_value();
}

std::optional<Rect> Anchor::Area() const {
  const Root* root = Root::Above(*node());
  if (!root) return std::nullopt;
  if (const Panel* panel = ClippingPanelAbove(*node())) {
    const Rect local = panel->localClipRect();
    const UiSpace space = SpaceIn(*panel->node(), root->node());
    // The panel's clip rectangle is local to the panel, so two opposite corners are mapped into
    // the root's space.
    return Rect::MinMax(space.Apply({local.x, local.y}), space.Apply({local.xMax(), local.yMax()}));
  }
  const Vector2 size = root->UiSize(Engine::Current()->screen());
  // The root's origin is the screen's centre: a size of 800 by 600 spans x from -400 to 400 and y
  // from -300 to 300.
  return Rect{-size.x / 2, -size.y / 2, size.x, size.y};
}

void Anchor::Apply() {
  const std::optional<Rect> area = Area();
  if (!area) return;
  const Vector2 d = Direction(side);
  // In that area, TopRight with offset (10, 20) starts at (400, 300), moves inward by (-10, -20)
  // and ends at (390, 280).
  const Vector2 point{area->center().x + d.x * area->width / 2, area->center().y + d.y * area->height / 2};
  // A stretched axis takes its offset as a margin on both sides instead.
  const Vector2 inward{stretchWidth ? 0 : d.x != 0 ? -d.x * offset.x : offset.x,
                       stretchHeight ? 0 : d.y != 0 ? -d.y * offset.y : offset.y};
  const Vector2 target = point + inward;
  // Into the parent's space: the inverse of the parent's map into the root's space.
  const Node* rootNode = Root::Above(*node())->node();
  const UiSpace parent = node()->parent() && node() != rootNode ? SpaceIn(*node()->parent(), rootNode) : UiSpace{};
  const float det = parent.m00 * parent.m11 - parent.m01 * parent.m10;
  // A parent flattened to zero area has no inverse, so position and size stay as they are.
  if (det == 0) return;
  const Vector2 rel = target - parent.translation;
  // Starts from the current position to keep z.
  Vector3 local = transform()->localPosition();
  // With a parent scaled by 2 and moved by (100, 0), target (390, 280) gives rel (290, 280), det 4
  // and local (145, 140).
  local.x = (parent.m11 * rel.x - parent.m01 * rel.y) / det;
  local.y = (-parent.m10 * rel.x + parent.m00 * rel.y) / det;
  transform()->SetLocalPosition(local);
  auto* widget = node()->GetComponent<Widget>();
  if (!widget) return;
  const Vector2 scale = PlaceIn(*node(), rootNode).scale;
  // Widget sizes are in the node's own units: 800 wide with offset 10 at scale 2 gives 390. The
  // absolute value keeps a mirrored node from getting a negative size through its scale.
  if (stretchWidth && scale.x != 0) widget->width = (area->width - 2 * offset.x) / std::abs(scale.x);
  if (stretchHeight && scale.y != 0) widget->height = (area->height - 2 * offset.y) / std::abs(scale.y);
}

}  // namespace kiln::ui
