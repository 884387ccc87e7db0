/*
 * Converts points between world space, screen pixels and viewport fractions, and finds the main
 * camera. The conversions share pixelRect for the viewport and HalfExtents for the view's size,
 * both computed afresh on each call, so a changed screen, texture or lens setting takes effect at
 * once. ScreenToWorldPoint undoes the steps of WorldToScreenPoint, and ScreenPointToRay builds on
 * it.
 */
#include "engine/Camera.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Transform.h"

namespace kiln {

Rect Camera::pixelRect() const {
  Engine* engine = Engine::Current();
  float w = engine ? static_cast<float>(engine->screen().width()) : 0;
  float h = engine ? static_cast<float>(engine->screen().height()) : 0;
  if (targetTexture) w = static_cast<float>(targetTexture->width()), h = static_cast<float>(targetTexture->height());
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  const Rect r = pixelRect();
  // A viewport without height has no ratio; 1 avoids dividing by zero.
  return r.height > 0 ? r.width / r.height : 1;
}

Vector2 Camera::HalfExtents() const {
  constexpr float toRad = 3.14159265358979f / 180.0f;
  // A 90 degree field of view gives tan(45), so the half height is 1 at distance 1.
  const float halfHeight = orthographic ? orthographicSize : std::tan(fieldOfView * toRad / 2);
  return {halfHeight * aspect(), halfHeight};
}

Vector3 Camera::ViewToScreen(const Vector3& view) const {
  const Vector2 half = HalfExtents();
  // A perspective view widens with depth. At 90 degrees, a point at y 2 and z 4 gives ny 0.5,
  // three quarters of the way up the viewport.
  const float scale = orthographic ? 1 : view.z;
  const float nx = view.x / (half.x * scale), ny = view.y / (half.y * scale);
  const Rect r = pixelRect();
  return {r.x + (nx + 1) / 2 * r.width, r.y + (ny + 1) / 2 * r.height, view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Transform* t = transform();
  return ViewToScreen(t->rotation().Inverse() * (world - t->position()));
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Vector3 screen = WorldToScreenPoint(world);
  const Rect r = pixelRect();
  return {r.width != 0 ? (screen.x - r.x) / r.width : 0, r.height != 0 ? (screen.y - r.y) / r.height : 0, screen.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  const Rect r = pixelRect();
  // Maps pixels to -1..1 across the viewport; one without width yields 0, its centre.
  const float nx = r.width != 0 ? (screen.x - r.x) / r.width * 2 - 1 : 0;
  const float ny = r.height != 0 ? (screen.y - r.y) / r.height * 2 - 1 : 0;
  const Vector2 half = HalfExtents();
  const float scale = orthographic ? 1 : screen.z;
  const Vector3 view{nx * half.x * scale, ny * half.y * scale, screen.z};
  const Transform* t = transform();
  return t->position() + t->rotation() * view;
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  const Vector3 start = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  // Orthographic rays all run along the forward axis, while perspective rays fan out from the
  // camera's position.
  if (orthographic) return {start, transform()->rotation() * Vector3{0, 0, 1}};
  return {start, (start - transform()->position()).normalized()};
}

Camera* Camera::main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  Camera* found = nullptr;
  for (const auto& scene : engine->loadedScenes()) {
    scene->Walk([&](Node& node) {
      if (node.tag() != "MainCamera" || !node.activeInHierarchy()) return true;
      for (const auto& component : node.components()) {
        auto* camera = dynamic_cast<Camera*>(component.get());
        if (camera && camera->enabled() && !camera->destroyPending()) {
          found = camera;
          return false;
        }
      }
      return true;
    });
    // The lambda's return value only reaches Walk, so the loop over scenes needs its own exit.
    if (found) break;
  }
  return found;
}

}  // namespace kiln
