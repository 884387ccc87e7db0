#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"

namespace kiln {
class Engine;
class Node;
}  // namespace kiln

namespace kiln::ui {

class Camera;
class Panel;
class Widget;

// A camera looking at the UI tree of a root.
struct UiView {
  const Node* root = nullptr;
  Camera* camera = nullptr;
  float pixelsPerUnit = 1;  // the root's scale
};

// Where a widget shows: in the UI space of its root, seen through one view.
struct WidgetPlace {
  Widget* widget = nullptr;
  size_t view = 0;               // in UiLayout::views()
  const Panel* panel = nullptr;  // the nearest panel on its node or above
  Rect rect;
  Vector2 scale{1, 1};  // its node's scale in the root's space
  // Inside every clipping panel above it: their clip rectangles cut to one.
  bool clipped = false;
  Rect clip;
};

// The one layout of the widget toolkit, which the hit test and the frame buffer share: which camera shows a
// widget, where, clipped by what, and which of two widgets is on top. Worked out from the live nodes when it
// is made; made afresh for every use, so it is never out of date.
class UiLayout {
 public:
  explicit UiLayout(Engine& engine);
  ~UiLayout();
  UiLayout(const UiLayout&) = delete;
  UiLayout& operator=(const UiLayout&) = delete;

  // The cameras under a root, by depth (highest first).
  const std::vector<UiView>& views() const { return m_views; }
  // The widget as it shows through the first view of its root that sees its node's layer; none when it is
  // being destroyed, under no root or seen by no camera.
  std::optional<WidgetPlace> Place(Widget& widget);
  // Whether a shows over b: by view, then panel depth, widget depth and hierarchy order (later is on top),
  // then, on one node, by component order.
  bool Above(const WidgetPlace& a, const WidgetPlace& b) const;

 private:
  struct Spaces;
  Engine& m_engine;
  std::vector<UiView> m_views;
  std::unique_ptr<Spaces> m_spaces;
};

// Whether node a comes after node b in hierarchy order (depth first, parents before children, scenes in
// load order).
bool DrawnAfter(Engine& engine, const Node& a, const Node& b);

}  // namespace kiln::ui
