#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/RenderTexture.h"

namespace kiln {

// A camera looking along its node's forward (+z) axis. Screen points are pixels with the origin at the
// bottom left and y up; a screen point's z is the distance in front of the camera along its forward axis.
// The node's position and rotation place the camera (its scale does not count).
class Camera : public Behaviour {
 public:
  bool orthographic = false;
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float orthographicSize = 5;  // half the view's height, world units
  float depth = 0;
  int cullingMask = -1;
  // The viewport: the part of the screen it draws to, as fractions of the screen.
  Rect rect{0, 0, 1, 1};
  // Where it draws instead of the screen; null: the screen. The camera keeps the texture it is given, so a
  // widget showing it (through a weak handle) shows it as long as the camera lives.
  std::shared_ptr<RenderTexture> targetTexture;

  // The viewport in pixels of the target texture, or of the engine's screen without one.
  Rect pixelRect() const;
  float aspect() const;

  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  // From the near plane through the screen point.
  Ray ScreenPointToRay(const Vector3& screen) const;

  // The first enabled camera of an active node tagged "MainCamera" in the loaded scenes, or null.
  static Camera* main();

 private:
  // The view's half extents at distance 1 (perspective) or at any distance (orthographic).
  Vector2 HalfExtents() const;
  Vector3 ViewToScreen(const Vector3& view) const;
};

}  // namespace kiln
