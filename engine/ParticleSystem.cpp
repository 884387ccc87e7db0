/*
 * Runs a playback clock through three states; playOnAwake takes effect in Start.
 */
#include "engine/ParticleSystem.h"

#include "engine/Engine.h"

namespace kiln {

void ParticleSystem::Play() { m_state = State::Playing; }

void ParticleSystem::Pause() {
  if (m_state == State::Playing) m_state = State::Paused;
}

void ParticleSystem::Stop() {
  m_state = State::Stopped;
  m_time = 0;
}

void ParticleSystem::Start() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  if (m_state != State::Playing) return;
  m_time += Engine::Current()->time().deltaTime() * simulationSpeed;
  // With a delay of 1 and a duration of 5 it stops at 6, and the time returns to 0.
  if (!loop && m_time >= startDelay + duration) Stop();
}

}  // namespace kiln
