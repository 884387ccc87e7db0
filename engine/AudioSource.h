#pragma once
#include "engine/AudioClip.h"
#include "engine/ComponentRegistry.h"
#include "engine/Component.h"

namespace kiln {

// A clip field: a scene file names it by its asset path in a loaded bundle.
struct AudioClipRef {
  Handle<Object> clip;
};
// False when no loaded bundle has the path as an audio clip; "" is no clip.
bool ConvertField(const FieldValue& value, AudioClipRef& out);

// Plays a clip on the null output: nothing is heard, but the playing state and the position follow the
// scaled engine clock and the clip's decoded length. A source that does not loop stops when the clip ends
// (after length / pitch seconds); a looping one wraps around.
class AudioSource : public Behaviour {
 public:
  AudioClipRef clipRef;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = true;

  Object* clip() const { return clipRef.clip.get(); }
  // A new clip stops what was playing.
  void SetClip(Object* clip);

  // From the start; does nothing without a clip whose bytes are audio.
  void Play();
  // Keeps the position; UnPause goes on from there.
  void Pause();
  void UnPause();
  // Back to the start, not playing.
  void Stop();
  bool isPlaying() const { return m_state == State::Playing; }
  // Seconds into the clip.
  double time() const { return m_time; }

  void Start() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  State m_state = State::Stopped;
  double m_time = 0;
};

}  // namespace kiln
