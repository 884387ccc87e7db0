#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {
class Screen;
}

namespace kiln::ui {

class WidgetRegistry;

// The top of a UI tree: its node's space is the UI space of every widget below it, with the origin at the
// centre of the screen.
class Root : public Behaviour {
 public:
  ~Root() override;

  // How many UI units the screen is high; 0 or less: one unit a pixel.
  float manualHeight = 0;

  float PixelsPerUnit(const Screen& screen) const;
  // The screen's size in UI units.
  Vector2 UiSize(const Screen& screen) const;

  // The nearest enabled root on the node or above it; null when there is none.
  static Root* Above(const Node& node);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class WidgetRegistry;
  WidgetRegistry* m_registry = nullptr;
  size_t m_slot = 0;
};

}  // namespace kiln::ui
