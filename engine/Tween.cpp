#include "engine/Tween.h"

#include <algorithm>

namespace kiln {

Tween::Tween(float startValue, float endValue, float duration, Ease ease, std::function<void(float)> onUpdate)
    : m_start(startValue),
      m_end(endValue),
      m_duration(duration),
      m_ease(ease),
      m_value(startValue),
      m_onUpdate(std::move(onUpdate)) {}

void Tween::SetDelay(float seconds) {
  if (!m_ended && m_elapsed == 0) m_delay = std::max(0.0f, seconds);
}

void Tween::OnComplete(std::function<void()> callback) {
  if (!m_ended && callback) m_onComplete.push_back(std::move(callback));
}

void Tween::Kill() {
  if (m_ended) return;
  End();
}

void Tween::End() {
  m_ended = true;
  // Moved out first: releasing a script callback must not find it still installed.
  auto update = std::move(m_onUpdate);
  auto complete = std::move(m_onComplete);
  m_onUpdate = nullptr;
  m_onComplete.clear();
}

void Tween::Advance(double deltaTime) {
  if (m_ended) return;
  // Held by the step: a callback may drop the last other owner.
  std::shared_ptr<Tween> self = shared_from_this();
  if (!m_stepped) {
    m_stepped = true;
    deltaTime = 0;
  }
  m_elapsed += deltaTime;
  const double moving = m_elapsed - m_delay;
  if (moving < 0) return;
  const bool done = moving >= m_duration;
  m_value = done ? m_end : m_start + (m_end - m_start) * Evaluate(m_ease, static_cast<float>(moving / m_duration));
  if (m_onUpdate) {
    auto update = m_onUpdate;  // the callback may kill this tween
    update(m_value);
  }
  if (!done || m_ended) return;
  m_complete = true;
  auto callbacks = std::move(m_onComplete);
  m_onComplete.clear();
  End();
  for (auto& callback : callbacks) callback();
}

std::shared_ptr<Tween> TweenRunner::To(float startValue, float endValue, float duration, Ease ease,
                                       std::function<void(float)> onUpdate) {
  auto tween = std::make_shared<Tween>(startValue, endValue, duration, ease, std::move(onUpdate));
  m_tweens.push_back(tween);
  return tween;
}

void TweenRunner::Update(double deltaTime) {
  // A copy: callbacks may start or kill tweens while the walk is under way.
  const auto walked = m_tweens;
  for (const auto& tween : walked) tween->Advance(deltaTime);
  std::erase_if(m_tweens, [](const std::shared_ptr<Tween>& t) { return !t->isPlaying(); });
}

void TweenRunner::KillAll() {
  auto tweens = std::move(m_tweens);
  m_tweens.clear();
  for (auto& tween : tweens) tween->Kill();
}

size_t TweenRunner::playing() const {
  return static_cast<size_t>(std::count_if(m_tweens.begin(), m_tweens.end(), [](const auto& t) { return t->isPlaying(); }));
}

}  // namespace kiln
