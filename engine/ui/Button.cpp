#include "engine/ui/Button.h"

namespace kiln::ui {

void Button::AddListener(std::function<void()> listener) {
  if (listener) m_listeners.push_back(std::move(listener));
}

void Button::RemoveAllListeners() { m_listeners.clear(); }

void Button::Click() {
  // A copy: a listener may replace the handlers, or destroy the button, while the walk is under way.
  const auto listeners = m_listeners;
  for (const auto& listener : listeners) listener();
}

void Button::OnClick() {
  if (clickable()) Click();
}

}  // namespace kiln::ui
