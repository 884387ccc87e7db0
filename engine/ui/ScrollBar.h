#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/ui/EventListener.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

// A bar with a thumb that covers `barSize` of its length; the value, 0..1, is where the thumb is: from the
// left of a horizontal bar, from the top of a vertical one. Dragging on the bar moves the thumb with the
// pointer.
class ScrollBar : public Widget, public PointerHandler {
 public:
  bool vertical = false;

  float value() const { return m_value; }
  // Clamped into 0..1; a NaN is ignored. A change runs the change callbacks.
  void SetValue(float value);
  float barSize() const { return m_barSize; }
  void SetBarSize(float size);

  // Appends a callback that runs, in the order they were added, after every change of the value (by a drag
  // or by code). Callbacks added or cleared by a callback take effect from the next change.
  void AddOnChange(std::function<void()> callback);
  void ClearOnChange() { m_onChange.clear(); }
  size_t onChangeCount() const { return m_onChange.size(); }

  void OnPointerDrag(Vector2 delta) override;
  // Scene files set the fields in any order: they are clamped once all of them are in, without callbacks.
  void Awake() override;

 private:
  friend void RegisterUiComponents();
  float m_value = 0;
  float m_barSize = 0.1f;
  std::vector<std::function<void()>> m_onChange;
};

}  // namespace kiln::ui
