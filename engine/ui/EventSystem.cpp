#include "engine/ui/EventSystem.h"

#include <set>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

namespace {

bool Alive(const Handle<Node>& node) { return node && !node->destroyPending(); }

template <class F>
void Guarded(F&& f) {
  if (Engine* engine = Engine::Current())
    engine->Guarded(std::forward<F>(f));
  else
    f();
}

// The node's components by handle (a handler may destroy or add components), its listeners last. `call` is
// given each component that is still there; it stops as soon as the node is destroyed.
template <class F>
void ForEachReceiver(Node& node, F&& call) {
  const Handle<Node> target(&node);
  std::vector<Handle<Component>> first, last;
  for (auto& c : node.components()) (dynamic_cast<EventListener*>(c.get()) ? last : first).emplace_back(c.get());
  first.insert(first.end(), last.begin(), last.end());
  for (auto& handle : first) {
    if (!Alive(target)) return;
    Component* c = handle.get();
    if (c && !c->destroyPending()) Guarded([&] { call(*c); });
  }
}

template <class F>
void Deliver(const Handle<Node>& target, F&& call) {
  if (!Alive(target)) return;
  ForEachReceiver(*target, [&](Component& c) {
    if (auto* handler = dynamic_cast<PointerHandler*>(&c)) call(*handler);
  });
}

}  // namespace

// A registered "OnClick" is what SendMessage("OnClick") always reached: it goes first, and stands for the
// component's pointer click.
void SendClick(Node& node) {
  ForEachReceiver(node, [](Component& c) {
    if (const auto* method = ComponentRegistry::Instance().FindMethod(c, "OnClick"))
      (*method)(c, {});
    else if (auto* handler = dynamic_cast<PointerHandler*>(&c))
      handler->OnPointerClick();
  });
}

void EventSystem::Update() {
  UpdateMouse();
  UpdateTouches();
}

void EventSystem::Click(Vector2 screen) {
  Pointer tap;
  Press(tap, screen);
  Release(tap, screen, false);
}

void EventSystem::UpdateMouse() {
  const Input& input = m_engine.input();
  const Vector3 mouse = input.mousePosition();
  const Vector2 at{mouse.x, mouse.y};
  const bool held = input.GetMouseButton(0);
  if (m_mouse.down) {
    Move(m_mouse, at, mouseDragThreshold);
    if (input.GetMouseButtonUp(0) || !held) Release(m_mouse, at, false);
  }
  // Pressed and released within one frame, it is still a press and a release.
  if (input.GetMouseButtonDown(0)) {
    Press(m_mouse, at);
    if (!held) Release(m_mouse, at, false);
  }
}

void EventSystem::UpdateTouches() {
  const Input& input = m_engine.input();
  std::set<int> seen;
  for (int i = 0; i < input.touchCount(); ++i) {
    const Touch& touch = input.GetTouch(i);
    const Vector2 at{touch.x, touch.y};
    seen.insert(touch.fingerId);
    Pointer& pointer = m_touches[touch.fingerId];
    switch (touch.phase) {
      case TouchPhase::Began:
        if (pointer.down) Release(pointer, pointer.last, true);  // its end was never seen
        Press(pointer, at);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (pointer.down) Move(pointer, at, touchDragThreshold);
        break;
      case TouchPhase::Ended:
        // First seen ended: it began and ended between two frames, a tap.
        if (!pointer.down) Press(pointer, at);
        Move(pointer, at, touchDragThreshold);
        Release(pointer, at, false);
        break;
      case TouchPhase::Canceled:
        if (pointer.down) Release(pointer, at, true);
        break;
    }
  }
  // A finger that left without ending is canceled.
  for (auto it = m_touches.begin(); it != m_touches.end();) {
    if (!seen.count(it->first) && it->second.down) Release(it->second, it->second.last, true);
    it = it->second.down ? std::next(it) : m_touches.erase(it);
  }
}

void EventSystem::Press(Pointer& pointer, Vector2 at) {
  pointer = Pointer{};
  pointer.down = true;
  pointer.pressedAt = pointer.last = at;
  const UiHit hit = HitTest(at);
  if (!hit) return;
  pointer.pressed = hit.widget->node();
  pointer.unitsPerPixel = 1 / hit.pixelsPerUnit;
  Deliver(pointer.pressed, [](PointerHandler& h) { h.OnPointerPress(true); });
}

void EventSystem::Move(Pointer& pointer, Vector2 at, float threshold) {
  if (!pointer.pressed || at == pointer.last) return;
  if (!pointer.dragging) {
    if ((at - pointer.pressedAt).magnitude() <= threshold) return;
    pointer.dragging = true;
  }
  const Vector2 delta = (at - pointer.last) * pointer.unitsPerPixel;
  pointer.last = at;
  Deliver(pointer.pressed, [delta](PointerHandler& h) { h.OnPointerDrag(delta); });
}

void EventSystem::Release(Pointer& pointer, Vector2 at, bool canceled) {
  const Handle<Node> pressed = pointer.pressed;
  const bool dragged = pointer.dragging;
  pointer = Pointer{};
  if (!Alive(pressed)) return;
  if (dragged) Deliver(pressed, [](PointerHandler& h) { h.OnPointerDragEnd(); });
  Deliver(pressed, [](PointerHandler& h) { h.OnPointerPress(false); });
  if (dragged || canceled || !Alive(pressed)) return;
  const UiHit hit = HitTest(at);
  if (hit && hit.widget->node() == pressed.get()) SendClick(*pressed);
}

}  // namespace kiln::ui
