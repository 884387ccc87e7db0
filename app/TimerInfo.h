#pragma once
#include <cstdint>
#include <string>

#include "engine/Object.h"

namespace Corvid {

// One entry of the timer manager: its target (an engine object that implements ITimerBehaviour) and marks.
struct TimerInfo {
  TimerInfo(std::string className, kiln::Object* target) : target(target), className(std::move(className)) {}
  int64_t tick = 0;
  bool stop = false;
  bool deleted = false;  // the "delete" mark: skipped, then removed at the end of the run
  kiln::Handle<kiln::Object> target;
  std::string className;
};

}  // namespace Corvid
