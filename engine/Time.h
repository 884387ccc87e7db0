#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kiln {

// Frame time as engines keep it: scaled time, unscaled real time, frame count and a fixed step.
class Time {
 public:
  double time() const { return m_time; }
  double deltaTime() const { return m_deltaTime; }
  double unscaledTime() const { return m_unscaledTime; }
  double unscaledDeltaTime() const { return m_unscaledDeltaTime; }
  double realtimeSinceStartup() const { return m_realtime; }
  int64_t frameCount() const { return m_frameCount; }
  double timeScale() const { return m_timeScale; }
  // Clamped as engines do: a NaN would stop scaled time for good, a huge scale would run countless fixed steps.
  void SetTimeScale(double scale) {
    if (std::isfinite(scale) || scale > 0) m_timeScale = std::clamp(scale, 0.0, kMaximumTimeScale);
  }
  double fixedDeltaTime() const { return m_fixedDeltaTime; }
  void SetFixedDeltaTime(double step) {
    if (step > 0) m_fixedDeltaTime = std::max(step, kMinimumFixedDeltaTime);
  }
  static constexpr double kMaximumTimeScale = 100;
  static constexpr double kMinimumFixedDeltaTime = 0.0001;
  double fixedTime() const { return m_fixedTime; }
  // Target frames per second; 0 or less means as fast as possible (30 on the virtual clock).
  int targetFrameRate() const { return m_targetFrameRate; }
  void SetTargetFrameRate(int fps) { m_targetFrameRate = fps; }

 private:
  friend class Engine;
  double m_time = 0, m_deltaTime = 0, m_unscaledTime = 0, m_unscaledDeltaTime = 0, m_realtime = 0;
  double m_fixedTime = 0, m_fixedDeltaTime = 0.02, m_fixedAccumulator = 0;
  double m_timeScale = 1;
  int64_t m_frameCount = 0;
  int m_targetFrameRate = 60;
};

}  // namespace kiln
