#pragma once
#include "engine/Component.h"

namespace kiln {

// A particle emitter as properties: headless, there are no particles, only the playback state and the
// settings a length or a speed is read from. Its time advances by the scaled frame time times the
// simulation speed while it plays; a system that does not loop stops once its start delay and duration
// have passed.
class ParticleSystem : public Behaviour {
 public:
  bool playOnAwake = true;
  bool loop = true;
  float duration = 5;
  float startDelay = 0;
  float startLifetime = 5;
  float simulationSpeed = 1;
  bool emissionEnabled = true;
  float emissionRate = 10;  // particles a second

  // Plays from where it stands (from the start once stopped).
  void Play();
  // Keeps its time; Play goes on from there.
  void Pause();
  // Back to the start, not playing.
  void Stop();
  bool isPlaying() const { return m_state == State::Playing; }
  bool isPaused() const { return m_state == State::Paused; }
  bool isStopped() const { return m_state == State::Stopped; }
  // Seconds of simulation since it started playing.
  double time() const { return m_time; }

  void Start() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  State m_state = State::Stopped;
  double m_time = 0;
};

}  // namespace kiln
