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

}  // namespace corvid::test
