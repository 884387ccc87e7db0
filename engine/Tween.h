#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/Ease.h"

namespace kiln {

// A float going from a start value to an end value over a duration of scaled time, eased; owned by the
// engine's tween runner while it plays and by whoever holds its handle. It reports every step through
// onUpdate; the last step gives the end value exactly, then the completion callbacks run once. A tween that
// ended (completed or killed) has dropped every callback.
class Tween : public std::enable_shared_from_this<Tween> {
 public:
  Tween(float startValue, float endValue, float duration, Ease ease, std::function<void(float)> onUpdate);

  float startValue() const { return m_start; }
  float endValue() const { return m_end; }
  float duration() const { return m_duration; }
  Ease ease() const { return m_ease; }
  float delay() const { return m_delay; }
  // The value of the last step.
  float value() const { return m_value; }
  // Until it completes or is killed, also while it waits out its delay.
  bool isPlaying() const { return !m_ended; }
  bool isComplete() const { return m_complete; }

  // Waits this long (scaled seconds) before the first move; only before it started moving.
  void SetDelay(float seconds);
  // Runs after the completion of this tween, after the callbacks added before it.
  void OnComplete(std::function<void()> callback);
  // Stops where it is: no further step and no completion; the callbacks are dropped.
  void Kill();

  // One frame: the first step after the start reports the start value without moving.
  void Advance(double deltaTime);

 private:
  void End();

  float m_start, m_end, m_duration;
  Ease m_ease;
  float m_delay = 0;
  double m_elapsed = 0;
  float m_value;
  bool m_stepped = false;
  bool m_ended = false;
  bool m_complete = false;
  std::function<void(float)> m_onUpdate;
  std::vector<std::function<void()>> m_onComplete;
};

// The tweens of one engine, stepped once a frame with the scaled frame time. A tween started by a step's
// callback takes its first step in the next frame; the ended ones leave the list after the walk.
class TweenRunner {
 public:
  TweenRunner() = default;
  ~TweenRunner() { KillAll(); }
  TweenRunner(const TweenRunner&) = delete;
  TweenRunner& operator=(const TweenRunner&) = delete;

  std::shared_ptr<Tween> To(float startValue, float endValue, float duration, Ease ease,
                            std::function<void(float)> onUpdate);
  void Update(double deltaTime);
  // Every tween ends without completing: the engine is going away.
  void KillAll();
  size_t playing() const;

 private:
  std::vector<std::shared_ptr<Tween>> m_tweens;
};

}  // namespace kiln
