/*
 * Plays named clips by moving a clock for each one. A clip list in text form becomes a set of
 * states, Play enables one of them and halts the rest, and Update advances the enabled ones each
 * frame. Sample then lists their names and times as the pose.
 */
#include "engine/Animation.h"

#include <cmath>

#include "engine/Engine.h"

namespace kiln {

// Copies only name, length and wrap mode, so playback does not carry over; pointers to the old
// states dangle.
AnimationStates& AnimationStates::operator=(const AnimationStates& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<AnimationState>> copies;
  for (const auto& state : other.m_states)
    copies.push_back(std::make_unique<AnimationState>(state->name(), state->length, state->wrapMode));
  m_states = std::move(copies);
  return *this;
}

AnimationState* AnimationStates::Find(std::string_view name) const {
  for (const auto& state : m_states)
    if (state->name() == name) return state.get();
  return nullptr;
}

// A state of the same name is replaced in its place, which invalidates pointers to it.
AnimationState* AnimationStates::Add(std::string name, float length, WrapMode wrapMode) {
  auto made = std::make_unique<AnimationState>(std::move(name), length, wrapMode);
  for (auto& state : m_states)
    if (state->name() == made->name()) {
      state = std::move(made);
      return state.get();
    }
  m_states.push_back(std::move(made));
  return m_states.back().get();
}

// On failure out keeps its old states.
bool ConvertField(const FieldValue& value, AnimationStates& out) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return false;
  auto clips = ParseClipList(*text);
  if (!clips) return false;
  AnimationStates states;
  for (auto& clip : *clips) states.Add(std::move(clip.name), clip.length, clip.wrapMode);
  out = std::move(states);
  return true;
}

void Animation::Halt(AnimationState& state) {
  state.enabled = false;
  state.time = 0;
  state.weight = 0;
}

// An unknown name leaves everything as it was. The played state keeps its time, so playing it
// again does not rewind it.
bool Animation::Play(std::string_view name) {
  AnimationState* played = states.Find(name);
  if (!played) return false;
  for (const auto& state : states.all())
    if (state.get() != played) Halt(*state);
  played->enabled = true;
  played->weight = 1;
  return true;
}

void Animation::Stop() {
  for (const auto& state : states.all()) Halt(*state);
}

void Animation::Stop(std::string_view name) {
  if (AnimationState* state = states.Find(name)) Halt(*state);
}

bool Animation::IsPlaying(std::string_view name) const {
  const AnimationState* state = states.Find(name);
  return state && state->enabled;
}

bool Animation::isPlaying() const {
  for (const auto& state : states.all())
    if (state->enabled) return true;
  return false;
}

void Animation::Sample() {
  m_pose.clear();
  for (const auto& state : states.all())
    if (state->enabled) m_pose.push_back({state->name(), state->time});
}

void Animation::Start() {
  if (playAutomatically && !clip.empty()) Play(clip);
}

void Animation::Update() {
  const float dt = static_cast<float>(Engine::Current()->time().deltaTime());
  for (const auto& owned : states.all()) {
    AnimationState& state = *owned;
    if (!state.enabled) continue;
    state.time += state.speed * dt;
    if (state.wrapMode == WrapMode::Loop) {
      // With length 2, a time of 2.2 wraps to 0.2, and -0.2 becomes 1.8 below. A zero length would
      // make fmod return NaN.
      state.time = state.length > 0 ? std::fmod(state.time, state.length) : 0;
      if (state.time < 0) state.time += state.length;
    } else if ((state.speed > 0 && state.time >= state.length) || (state.speed < 0 && state.time <= 0)) {
      Halt(state);
    }
  }
  // Runs after the advance, so a clip that ended this frame is already missing from the pose.
  Sample();
}

}  // namespace kiln
