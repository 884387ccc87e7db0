#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace kiln::ui {

void Slider::SetValue(float v) {
  if (std::isnan(v)) return;
  // A range given backwards still bounds the value (std::clamp would be undefined).
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  value = std::clamp(v, lo, hi);
}

void Slider::SetMinValue(float v) {
  if (std::isnan(v)) return;
  minValue = v;
  SetValue(value);
}

void Slider::SetMaxValue(float v) {
  if (std::isnan(v)) return;
  maxValue = v;
  SetValue(value);
}

float Slider::normalizedValue() const {
  const float range = maxValue - minValue;
  if (range == 0 || !std::isfinite(range)) return 0;
  return std::clamp((value - minValue) / range, 0.0f, 1.0f);
}

}  // namespace kiln::ui
