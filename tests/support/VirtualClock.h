#pragma once
#include <filesystem>

#include "engine/Engine.h"

namespace corvid::test {

// Engine options on the virtual clock, at a frame rate that makes frame times exact in binary.
inline kiln::EngineOptions VirtualClock(int fps = 4, std::filesystem::path content = {}) {
  kiln::EngineOptions options;
  options.clock = kiln::ClockKind::Virtual;
  options.targetFrameRate = fps;
  options.content = std::move(content);
  return options;
}

// Short frames on the real clock, for cases that act on work while it is in flight (pause, cancel, watch its
// progress): a virtual frame waits for such work to end before it begins.
inline kiln::EngineOptions QuickRealClock(int fps = 1000) {
  kiln::EngineOptions options;
  options.clock = kiln::ClockKind::Real;
  options.targetFrameRate = fps;
  return options;
}

}  // namespace corvid::test
