#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/ui/EventListener.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

// A pressable widget with an ordered list of click listeners.
class Button : public Widget, public PointerHandler {
 public:
  // What the button shows. A disabled one takes no clicks; the others differ only in looks.
  enum class State { Normal, Hover, Pressed, Disabled };

  bool interactable = true;

  State state() const { return m_state; }
  // Headless there is no colour transition to wait for: the state holds from this call on.
  void SetState(State state) { m_state = state; }

  void AddListener(std::function<void()> listener);
  void RemoveAllListeners();
  size_t listenerCount() const { return m_listeners.size(); }

  // Runs the listeners in the order they were added, whatever the button's state. Listeners added or
  // removed by a listener take effect from the next click.
  void Click();
  // What input reaches (the input timeline's click, the status area's number keys): a click only while the
  // button is shown, enabled, interactable and not in its disabled state.
  void OnClick();
  bool clickable() const { return interactable && m_state != State::Disabled && isActiveAndEnabled(); }
  // A click of the pointer is input: OnClick.
  void OnPointerClick() override { OnClick(); }

 private:
  std::vector<std::function<void()>> m_listeners;
  State m_state = State::Normal;
};

}  // namespace kiln::ui
