#pragma once
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {
class Screen;
}

namespace kiln::ui {

class Root;
class WidgetRegistry;

// Looks at the UI of the root above it: the screen's centre shows the camera's position in that root's
// space. Screen points are in pixels from the bottom-left corner, y up, as the mouse and touches give them.
class Camera : public Behaviour {
 public:
  ~Camera() override;

  // Cameras with a higher depth are on top: their widgets take the pointer first.
  int depth = 0;
  // The node layers whose widgets take pointer events through this camera, one bit a layer.
  int32_t eventMask = -1;

  bool SeesLayer(int layer) const {
    return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(eventMask) >> layer) & 1u);
  }

  Root* root() const;
  Vector2 ScreenToUi(Vector2 screen, const Screen& size) const;
  Vector2 UiToScreen(Vector2 ui, const Screen& size) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class WidgetRegistry;
  WidgetRegistry* m_registry = nullptr;
  size_t m_slot = 0;
};

}  // namespace kiln::ui
