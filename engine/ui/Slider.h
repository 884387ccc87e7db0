#pragma once
#include "engine/ui/Widget.h"

namespace kiln::ui {

// A value within [minValue, maxValue], as a progress bar or a draggable slider shows it.
class Slider : public Widget {
 public:
  float value = 0;
  float minValue = 0;
  float maxValue = 1;

  // Clamped into the range; a NaN leaves the value as it was.
  void SetValue(float v);
  // Changing the range clamps the value into the new one.
  void SetMinValue(float v);
  void SetMaxValue(float v);
  // Where the value sits in the range, 0..1; 0 for an empty range.
  float normalizedValue() const;

  // Scene files set the fields in any order: the value is clamped once all of them are in.
  void Awake() override { SetValue(value); }
};

}  // namespace kiln::ui
