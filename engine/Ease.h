#pragma once

namespace kiln {

// Ease curves by the numbers scripts use: 0 the default (out-quadratic), 1 linear, then in, out and in-out
// forms of sine (2-4), quadratic (5-7), cubic (8-10), quartic (11-13), quintic (14-16), exponential
// (17-19), circular (20-22), elastic (23-25), back (26-28) and bounce (29-31), and the flashes: flash 32,
// in-flash 33, out-flash 34, in-out-flash 35.
enum class Ease : int {
  Default = 0,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutFlash) + 1;

// An ease number as a curve; numbers outside the table are the default.
Ease EaseFromNumber(int number);

// The eased progress at t in [0, 1]: 0 at 0 and 1 at 1 for every curve; elastic and back overshoot.
float Evaluate(Ease ease, float t);

}  // namespace kiln
