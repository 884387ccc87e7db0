#include "engine/ui/EventListener.h"

#include "engine/Node.h"

namespace kiln::ui {

EventListener& EventListener::Get(Node& node) {
  if (auto* listener = node.GetComponent<EventListener>()) return *listener;
  return *node.AddComponent<EventListener>();
}

// A hook may destroy the node or replace itself: it runs from a copy, and the node is taken before the call.
void EventListener::OnPointerClick() {
  if (auto hook = onClick) hook(*node());
}

void EventListener::OnPointerPress(bool pressed) {
  if (auto hook = onPress) hook(*node(), pressed);
}

void EventListener::OnPointerDrag(Vector2 delta) {
  if (auto hook = onDrag) hook(*node(), delta);
}

void EventListener::OnPointerDragEnd() {
  if (auto hook = onDragEnd) hook(*node());
}

}  // namespace kiln::ui
