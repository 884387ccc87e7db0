#include "engine/Ease.h"

#include <cmath>
#include <numbers>

namespace kiln {

namespace {

constexpr double kPi = std::numbers::pi;
// The back curves' overshoot, about a tenth past the end.
constexpr double kBack = 1.70158;
// Half-periods of a flash curve: odd, so that it ends on the end value.
constexpr int kFlashHalves = 7;

double OutBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

double InPower(double t, int p) { return std::pow(t, p); }
double OutPower(double t, int p) { return 1 - std::pow(1 - t, p); }
double InOutPower(double t, int p) {
  return t < 0.5 ? std::pow(2, p - 1) * std::pow(t, p) : 1 - std::pow(-2 * t + 2, p) / 2;
}

// A triangle wave between start and end: up in the even half-periods, down in the odd ones.
double FlashWave(double t) {
  const double x = t * kFlashHalves;
  const double half = std::floor(x);
  const double f = x - half;
  return static_cast<int>(half) % 2 == 0 ? f : 1 - f;
}
// In-flash: the flashes grow from nothing to full height; out-flash: they fade into the end value.
double InFlash(double t) { return FlashWave(t) * t; }
double OutFlash(double t) { return 1 - (1 - FlashWave(t)) * (1 - t); }

double Curve(Ease ease, double t) {
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return InPower(t, 2);
    case Ease::Default:
    case Ease::OutQuad: return OutPower(t, 2);
    case Ease::InOutQuad: return InOutPower(t, 2);
    case Ease::InCubic: return InPower(t, 3);
    case Ease::OutCubic: return OutPower(t, 3);
    case Ease::InOutCubic: return InOutPower(t, 3);
    case Ease::InQuart: return InPower(t, 4);
    case Ease::OutQuart: return OutPower(t, 4);
    case Ease::InOutQuart: return InOutPower(t, 4);
    case Ease::InQuint: return InPower(t, 5);
    case Ease::OutQuint: return OutPower(t, 5);
    case Ease::InOutQuint: return InOutPower(t, 5);
    case Ease::InExpo: return std::pow(2, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2, -10 * t);
    case Ease::InOutExpo: return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
    // Period 0.3 for the one-sided forms, 0.45 for in-out; amplitude 1.
    case Ease::InElastic: return -std::pow(2, 10 * t - 10) * std::sin((10 * t - 10.75) * (2 * kPi / 3));
    case Ease::OutElastic: return std::pow(2, -10 * t) * std::sin((10 * t - 0.75) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic: {
      const double s = std::sin((20 * t - 11.125) * (2 * kPi / 4.5));
      return t < 0.5 ? -(std::pow(2, 20 * t - 10) * s) / 2 : std::pow(2, -20 * t + 10) * s / 2 + 1;
    }
    case Ease::InBack: return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2);
    case Ease::InOutBack: {
      constexpr double c = kBack * 1.525;
      return t < 0.5 ? (std::pow(2 * t, 2) * ((c + 1) * 2 * t - c)) / 2
                     : (std::pow(2 * t - 2, 2) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
    }
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    case Ease::Flash: return FlashWave(t);
    case Ease::InFlash: return InFlash(t);
    case Ease::OutFlash: return OutFlash(t);
    case Ease::InOutFlash: return t < 0.5 ? InFlash(2 * t) / 2 : 0.5 + OutFlash(2 * t - 1) / 2;
  }
  return t;
}

}  // namespace

Ease EaseFromNumber(int number) {
  return number >= 0 && number < kEaseCount ? static_cast<Ease>(number) : Ease::Default;
}

float Evaluate(Ease ease, float t) {
  // The ends are exact whatever the formula's rounding (the exponential curves never quite reach them).
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  return static_cast<float>(Curve(ease, t));
}

}  // namespace kiln
