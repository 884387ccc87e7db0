#include "engine/ui/ScrollBar.h"

#include <algorithm>
#include <cmath>

namespace kiln::ui {

namespace {
float Unit(float v, float fallback) { return std::isnan(v) ? fallback : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void ScrollBar::SetValue(float value) {
  const float v = Unit(value, m_value);
  if (v == m_value) return;
  m_value = v;
  const auto callbacks = m_onChange;  // a callback may replace them or destroy the bar
  for (const auto& callback : callbacks) callback();
}

void ScrollBar::SetBarSize(float size) { m_barSize = Unit(size, m_barSize); }

void ScrollBar::AddOnChange(std::function<void()> callback) {
  if (callback) m_onChange.push_back(std::move(callback));
}

void ScrollBar::Awake() {
  m_value = Unit(m_value, 0);
  m_barSize = Unit(m_barSize, 0.1f);
}

// The thumb travels the length the bar leaves free of it.
void ScrollBar::OnPointerDrag(Vector2 delta) {
  const Rect rect = uiRect();
  const float travel = (vertical ? rect.height : rect.width) * (1 - m_barSize);
  if (!(travel > 0)) return;
  SetValue(m_value + (vertical ? -delta.y : delta.x) / travel);
}

}  // namespace kiln::ui
