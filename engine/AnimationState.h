#pragma once
#include <string>

#include "engine/AnimationClip.h"
#include "engine/Object.h"

namespace kiln {

// One clip's playback in a legacy animation: where it is, how fast it goes and whether it plays.
class AnimationState : public Object {
 public:
  AnimationState(std::string name, float length, WrapMode wrapMode)
      : Object(std::move(name)), length(length), wrapMode(wrapMode) {}

  float length;
  float time = 0;
  float speed = 1;
  float weight = 0;
  bool enabled = false;
  WrapMode wrapMode;

  float normalizedTime() const { return length > 0 ? time / length : 0; }
  void SetNormalizedTime(float t) { time = t * length; }
};

}  // namespace kiln
