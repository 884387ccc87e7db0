#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace kiln {

// What a clip does at its end, numbered as engines do; Default plays once.
enum class WrapMode { Default = 0, Once = 1, Loop = 2 };

// A clip: its name, length in seconds and sampling rate. Headless, there are no curves to sample.
class AnimationClip : public Object {
 public:
  AnimationClip(std::string name, float length, WrapMode wrapMode = WrapMode::Default)
      : Object(std::move(name)), length(length), wrapMode(wrapMode) {}
  float length;
  float frameRate = 60;
  WrapMode wrapMode;
};

// Clips as a scene file lists them: "Open:0.5,Close:0.25:loop" (name, length in seconds, and "once" or
// "loop" when it is not the default). None when an entry is malformed; "" is no clips.
struct ClipSpec {
  std::string name;
  float length = 0;
  WrapMode wrapMode = WrapMode::Default;
};
std::optional<std::vector<ClipSpec>> ParseClipList(std::string_view text);

}  // namespace kiln
