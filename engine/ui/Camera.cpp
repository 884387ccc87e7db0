/*
 * Converts points between screen pixels and the UI space of the root above the camera, and enrolls
 * the camera with the widget registry while it is enabled. Both conversions build a fresh View
 * from the current placement and screen, so they stay inverses of each other.
 */
#include "engine/ui/Camera.h"

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/ui/Root.h"
#include "engine/ui/UiPlacement.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

Camera::~Camera() { WidgetRegistry::Enroll(*this, false); }

void Camera::OnEnable() { WidgetRegistry::Enroll(*this, true); }
void Camera::OnDisable() { WidgetRegistry::Enroll(*this, false); }

Root* Camera::root() const { return node() ? Root::Above(*node()) : nullptr; }

namespace {
struct View {
  Vector2 center;  // the camera's position in the root's space
  float pixelsPerUnit = 1;
};
View ViewOf(const Camera& camera, const Screen& screen) {
  const Root* root = camera.root();
  // Without a root the default View applies, at one pixel per unit.
  if (!root) return {};
  return {PlaceIn(*camera.node(), root->node()).origin, root->PixelsPerUnit(screen)};
}
Vector2 ScreenCenter(const Screen& screen) {
  return {static_cast<float>(screen.width()) / 2, static_cast<float>(screen.height()) / 2};
}
}  // namespace

Vector2 Camera::ScreenToUi(Vector2 screen, const Screen& size) const {
  const View view = ViewOf(*this, size);
  // On a 1920 by 1080 screen at 2 pixels per unit, pixel (1160, 640) is (100, 50) from the camera.
  return view.center + (screen - ScreenCenter(size)) * (1 / view.pixelsPerUnit);
}

Vector2 Camera::UiToScreen(Vector2 ui, const Screen& size) const {
  const View view = ViewOf(*this, size);
  return ScreenCenter(size) + (ui - view.center) * view.pixelsPerUnit;
}

}  // namespace kiln::ui
