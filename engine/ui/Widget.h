#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln::ui {

class Panel;
class Root;
class WidgetRegistry;

// A rectangle of the UI: its size in its node's units, placed by the node's transform with the pivot on the
// node's position. Shown and hit while it is enabled and its node is active in the hierarchy.
class Widget : public Behaviour {
 public:
  Widget() = default;
  ~Widget() override;

  float width = 100, height = 100;
  // Where the node's position sits in the rectangle: (0, 0) the bottom-left corner, (1, 1) the top-right.
  Vector2 pivot{0.5f, 0.5f};
  // Among the widgets of one panel, a higher depth is drawn over a lower one.
  int depth = 0;
  Color color{1, 1, 1, 1};
  float alpha = 1;
  // Whether the widget takes pointer events; one that does not is looked through.
  bool raycastTarget = true;

  // The nearest enabled root and panel on the node or above it; null when there is none.
  Root* root() const;
  Panel* panel() const;
  // The rectangle in the UI space of its root (node rotations turn positions, not the rectangle); the
  // rectangle in the space of the top of its scene when there is no root.
  Rect uiRect() const;
  // The rectangle of this size and pivot around a placement's origin.
  Rect RectAt(Vector2 origin, Vector2 scale) const {
    const float w = width * scale.x, h = height * scale.y;
    const Vector2 corner{origin.x - pivot.x * w, origin.y - pivot.y * h};
    return Rect::MinMax(corner, corner + Vector2{w, h});
  }

  // Subclasses that override these call them.
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class WidgetRegistry;
  WidgetRegistry* m_registry = nullptr;
  size_t m_slot = 0;
};

}  // namespace kiln::ui
