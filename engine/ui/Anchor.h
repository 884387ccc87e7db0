#pragma once
#include <optional>
#include <string_view>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Math.h"

namespace kiln::ui {

// Which point of an area: its centre, a side's middle or a corner.
enum class AnchorSide { Center, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
// "Center", "Left", ..., "BottomRight"; none for another name.
std::optional<AnchorSide> AnchorSideFromName(std::string_view name);
std::string_view AnchorSideName(AnchorSide side);
bool ConvertField(const FieldValue& value, AnchorSide& out);

// Keeps its node at a side or corner of its panel's area, whatever the screen's size: the clip rectangle of
// the nearest clipping panel above it, or else the screen as its root sees it. The offset moves it inward from
// a side or corner in UI units (from the centre it simply moves it); stretching gives the widget on the node
// the area's width or height, less the offset on both sides. Placed when it starts and after every frame's updates,
// so it follows resolution changes.
class Anchor : public Behaviour {
 public:
  AnchorSide side = AnchorSide::Center;
  Vector2 offset;
  bool stretchWidth = false, stretchHeight = false;

  // The area in its root's UI space; none without a root.
  std::optional<Rect> Area() const;
  void Apply();

  void Start() override { Apply(); }
  void LateUpdate() override { Apply(); }
};

}  // namespace kiln::ui
