#include "strata/SumHelper.h"

#include <thread>

namespace Strata {

SumHelper& SumHelper::Instance() {
  // Never destroyed: a file may still be summed by some thread while the process exits.
  static SumHelper* helper = new SumHelper;
  return *helper;
}

SumHelper::SumHelper() {
  std::thread([this] { Loop(); }).detach();
}

void SumHelper::Hand(Job& job) {
  job.m_released.store(false, std::memory_order_relaxed);
  m_slot.store(&job);
  m_slot.notify_one();
}

// The caller does not wait for the helper to wake: if it never picked the job up, the job is simply
// taken back; otherwise the caller waits only for what the helper is doing right now.
void SumHelper::TakeBack(Job& job) {
  if (m_slot.exchange(nullptr) == &job) return;
  job.m_released.wait(false);
}

void SumHelper::Loop() {
  for (;;) {
    m_slot.wait(nullptr);
    Job* job = m_slot.exchange(nullptr);
    if (!job) continue;
    job->Work();
    job->m_released.store(true);
    job->m_released.notify_one();
  }
}

}  // namespace Strata
