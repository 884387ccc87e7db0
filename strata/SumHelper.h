#pragma once
#include <atomic>

namespace Strata {

// The one thread that sums files alongside a caller. It sleeps until work is handed over; one caller
// holds it at a time, and callers that find it held do their work alone.
class SumHelper {
 public:
  // Work the helper and its caller share. Work() takes what is left until nothing is, so either side
  // may start on it first.
  class Job {
   public:
    virtual void Work() = 0;

   protected:
    ~Job() = default;

   private:
    friend class SumHelper;
    std::atomic<bool> m_released{false};
  };

  static SumHelper& Instance();

  // A try-lock rather than a mutex: a caller holding the helper may end up asking for it again on the
  // same thread, and must then simply be refused.
  bool TryTake() { return !m_taken.exchange(true, std::memory_order_acquire); }
  void Give() { m_taken.store(false, std::memory_order_release); }

  void Hand(Job& job);
  // Once this returns, the helper no longer touches the job.
  void TakeBack(Job& job);

 private:
  SumHelper();
  void Loop();

  std::atomic<bool> m_taken{false};
  std::atomic<Job*> m_slot{nullptr};
};

}  // namespace Strata
