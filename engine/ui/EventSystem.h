#pragma once
#include <map>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/HitTest.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln {
class Engine;
class Node;
}  // namespace kiln

namespace kiln::ui {

// Turns the pointers into widget events, once a frame after the input is fed: the mouse's left button and
// every touch by finger. A press goes to the widget under the point; once the pointer has moved past the
// threshold, drag steps go to that same widget (also off it), with their movement in its root's UI units;
// on release a drag ends, the press always ends, and a release over the pressed widget without a drag is a
// click. Each event goes to the pressed node's pointer handlers, its listener last.
class EventSystem {
 public:
  explicit EventSystem(Engine& engine) : m_engine(engine) {}

  WidgetRegistry& registry() { return m_registry; }
  UiHit HitTest(Vector2 screen) { return ui::HitTest(m_engine, screen); }

  void Update();
  // A tap that does not move: press and release at the point, now.
  void Click(Vector2 screen);

  // How far, in pixels, a pointer moves from where it was pressed before it drags.
  float mouseDragThreshold = 5;
  float touchDragThreshold = 10;

 private:
  struct Pointer {
    bool down = false;
    bool dragging = false;
    Handle<Node> pressed;
    Vector2 pressedAt, last;
    float unitsPerPixel = 1;
  };
  void Press(Pointer& pointer, Vector2 at);
  void Move(Pointer& pointer, Vector2 at, float threshold);
  void Release(Pointer& pointer, Vector2 at, bool canceled);
  void UpdateMouse();
  void UpdateTouches();

  Engine& m_engine;
  WidgetRegistry m_registry;
  Pointer m_mouse;
  std::map<int, Pointer> m_touches;
};

// A click on a node, as a tap on it and the input timeline's click by path deliver it: each component with a
// registered "OnClick" method gets that call, each other pointer handler its pointer click; the listener last.
void SendClick(Node& node);

}  // namespace kiln::ui
