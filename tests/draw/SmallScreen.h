#pragma once
#include "engine/Engine.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {

// A 400x200 screen on the virtual clock: small pictures, whole pixels per UI unit.
inline kiln::EngineOptions SmallScreen() {
  kiln::EngineOptions options = VirtualClock(4);
  options.screenWidth = 400;
  options.screenHeight = 200;
  return options;
}

}  // namespace corvid::test
