#pragma once
#include <functional>

#include "engine/Component.h"
#include "engine/Math.h"

namespace kiln {
class Node;
}

namespace kiln::ui {

// What a component of a widget's node hears of the pointer. The event system calls it on every component of
// the node under the pointer that implements it, then the node's listener hooks.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerClick() {}
  // True on press, false on release (also when the release happens elsewhere).
  virtual void OnPointerPress(bool /*pressed*/) {}
  // Each drag step with its movement in the UI's units since the last step.
  virtual void OnPointerDrag(Vector2 /*delta*/) {}
  virtual void OnPointerDragEnd() {}
};

// Per-node hooks that code outside the widget sets: one handler of each kind; setting one replaces the last.
// A hook runs on the frame thread with the node it is attached to.
class EventListener : public Component, public PointerHandler {
 public:
  std::function<void(Node&)> onClick;
  std::function<void(Node&, bool pressed)> onPress;
  std::function<void(Node&, Vector2 delta)> onDrag;
  std::function<void(Node&)> onDragEnd;

  // The node's listener, added on first use.
  static EventListener& Get(Node& node);

  void OnPointerClick() override;
  void OnPointerPress(bool pressed) override;
  void OnPointerDrag(Vector2 delta) override;
  void OnPointerDragEnd() override;
};

}  // namespace kiln::ui
