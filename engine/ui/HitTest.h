#pragma once
#include "engine/Math.h"
#include "engine/ui/UiLayout.h"

namespace kiln {
class Engine;
class Node;
}  // namespace kiln

namespace kiln::ui {

class Camera;
class Widget;

struct UiHit {
  Widget* widget = nullptr;
  Camera* camera = nullptr;  // the camera it was seen through
  Vector2 point;             // the screen point in the UI space of the widget's root
  float pixelsPerUnit = 1;   // that root's scale
  explicit operator bool() const { return widget != nullptr; }
};

// The topmost widget under a screen point (pixels, origin bottom-left, y up): enabled in an active node,
// taking pointer events, seen by a camera of its root whose event mask has its node's layer, inside its
// rectangle and inside the clip rectangle of every clipping panel above it. Cameras are taken by depth
// (highest first), then the widgets by panel depth, widget depth and hierarchy order (later is on top).
// Computed afresh from the live nodes on every call, so it is never out of date.
UiHit HitTest(Engine& engine, Vector2 screen);

}  // namespace kiln::ui
