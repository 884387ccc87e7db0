/*
 * Keeps a list of shared timer entries and ticks their targets from one repeating call to Run.
 * Start sets that call going at one-second intervals. Removing, stopping and resuming only set
 * marks on an entry, which Run reads on its next pass, so they can be called from inside a tick
 * without disturbing the loop.
 */
#include "app/TimerManager.h"

#include <algorithm>

#include "app/ITimerBehaviour.h"

namespace Corvid {

void TimerManager::Start() { StartTimer(1); }

void TimerManager::StartTimer(float seconds) {
  interval = seconds;
  // Drops the earlier schedule first, so that a restart replaces it.
  CancelInvoke("Run");
  InvokeRepeating("Run", 0, interval);
}

void TimerManager::StopTimer() { CancelInvoke("Run"); }

TimerInfo* TimerManager::Listed(const std::shared_ptr<TimerInfo>& info) const {
  // Compares pointers, not contents: two separate entries with the same target both count as
  // listed and both tick.
  auto it = std::find(objects.begin(), objects.end(), info);
  return it == objects.end() ? nullptr : it->get();
}

void TimerManager::AddTimerEvent(const std::shared_ptr<TimerInfo>& info) {
  if (info && !Listed(info)) objects.push_back(info);
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
  if (TimerInfo* entry = Listed(info)) entry->deleted = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
  if (TimerInfo* entry = Listed(info)) entry->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
  if (TimerInfo* entry = Listed(info)) entry->stop = false;
}

void TimerManager::Run() {
  // Targets may add entries while they are ticked: the count is read at every step.
  for (size_t i = 0; i < objects.size(); ++i) {
    // A copy, not a reference: a target that adds an entry can make the vector reallocate during
    // TimerUpdate, and tick is still written afterwards.
    std::shared_ptr<TimerInfo> entry = objects[i];
    if (entry->deleted || entry->stop) continue;
    auto* target = dynamic_cast<ITimerBehaviour*>(entry->target.get());
    if (!target) {  // destroyed, or never a timer target: nothing to tick any more
      entry->deleted = true;
      continue;
    }
    target->TimerUpdate();
    ++entry->tick;
  }
  // Goes backwards so that an erase shifts only entries already checked. With B and C deleted in
  // A, B, C, index 2 goes, then 1, and A stays.
  for (size_t i = objects.size(); i-- > 0;)
    if (objects[i]->deleted) objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace Corvid
