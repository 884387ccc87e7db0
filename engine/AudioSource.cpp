/*
 * Resolves a stored asset path to a clip reference and advances a playback position without
 * producing sound. Play, Pause, UnPause and Stop move a single state variable. Update acts only
 * while that state is Playing, adding scaled frame time to the position and comparing it with the
 * clip's length.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneFields.h"

namespace kiln {

bool ConvertField(const FieldValue& value, AudioClipRef& out) {
  const auto* path = std::get_if<std::string>(&value);
  if (!path) return false;
  if (path->empty()) {
    out = {};
    return true;
  }
  Object* clip = FindInLoadedBundles(*path, AssetType::AudioClip);
  // A failed lookup returns before out is touched, so the field keeps its earlier clip.
  if (!clip) return false;
  out.clip = clip;
  return true;
}

void AudioSource::SetClip(Object* clip) {
  if (clip == clipRef.clip.get()) return;
  Stop();
  clipRef.clip = clip;
}

void AudioSource::Play() {
  const AudioData* audio = ClipAudio(clip());
  m_time = 0;
  m_state = audio && audio->samples > 0 ? State::Playing : State::Stopped;
}

void AudioSource::Pause() {
  if (m_state == State::Playing) m_state = State::Paused;
}

void AudioSource::UnPause() {
  if (m_state == State::Paused) m_state = State::Playing;
}

void AudioSource::Stop() {
  m_state = State::Stopped;
  m_time = 0;
}

void AudioSource::Start() {
  if (playOnAwake && clip()) Play();
}

void AudioSource::Update() {
  if (m_state != State::Playing) return;
  const AudioData* audio = ClipAudio(clip());
  // The clip may have been destroyed under a playing source.
  if (!audio) {
    Stop();
    return;
  }
  const double length = audio->length();
  // A pitch of zero or below holds the position (no reverse playback on the null output).
  m_time += Engine::Current()->time().deltaTime() * std::max(0.0, static_cast<double>(pitch));
  // The overshoot survives a loop: a 2 s clip that reaches 2.5 s goes on from 0.5 s.
  if (m_time < length) return;
  if (loop)
    m_time = std::fmod(m_time, length);
  else
    Stop();
}

}  // namespace kiln
