#pragma once

namespace Corvid {

// What the timer manager ticks.
class ITimerBehaviour {
 public:
  virtual ~ITimerBehaviour() = default;
  virtual void TimerUpdate() = 0;
};

}  // namespace Corvid
