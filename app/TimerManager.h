#pragma once
#include <memory>
#include <vector>

#include "app/TimerInfo.h"
#include "base/Base.h"

namespace Corvid {

// Ticks its entries every interval, from its first frame on.
class TimerManager : public Manager {
 public:
  float Interval() const { return interval; }
  void SetInterval(float seconds) { interval = seconds; }

  void Start() override;
  // Runs Run at once and then every `seconds`.
  void StartTimer(float seconds);
  void StopTimer();
  // Appends the entry unless it is listed already; the others mark a listed entry and ignore the rest.
  void AddTimerEvent(const std::shared_ptr<TimerInfo>& info);
  void RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info);
  void StopTimerEvent(const std::shared_ptr<TimerInfo>& info);
  // Clears the stop mark; a delete mark stays, the entry goes at the end of the next run.
  void ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info);
  // The tick: every entry that is neither stopped nor deleted is ticked; deleted entries are removed after.
  void Run();

  const std::vector<std::shared_ptr<TimerInfo>>& entries() const { return objects; }

 private:
  TimerInfo* Listed(const std::shared_ptr<TimerInfo>& info) const;
  float interval = 0;
  std::vector<std::shared_ptr<TimerInfo>> objects;
};

}  // namespace Corvid
