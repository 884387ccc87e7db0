#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiln {

class ClockHolds;

// Taken by work the frame loop awaits, dropped when the work has ended; an empty one holds nothing.
// Movable, and safe to drop on any thread, after the engine too.
class ClockHold {
 public:
  ClockHold() = default;
  ClockHold(ClockHold&& other) noexcept;
  ClockHold& operator=(ClockHold&& other) noexcept;
  ~ClockHold() { Release(); }

  void Release();
  explicit operator bool() const { return m_owner != nullptr; }

 private:
  friend class ClockHolds;
  ClockHold(std::shared_ptr<ClockHolds> owner, uint64_t id) : m_owner(std::move(owner)), m_id(id) {}

  std::shared_ptr<ClockHolds> m_owner;
  uint64_t m_id = 0;
};

// The work a virtual clock waits for before its next frame: the frame loop blocks on a condition until
// every hold has been dropped or has been outstanding longer than the limit.
class ClockHolds : public std::enable_shared_from_this<ClockHolds> {
 public:
  // `what` names the work in the warning when it outlasts the limit.
  ClockHold Take(std::string what);
  // Returns once nothing within the limit is outstanding; gives the names of the holds that passed the
  // limit during this wait (each hold is let go once, and holds nothing afterwards).
  std::vector<std::string> Wait(std::chrono::steady_clock::duration limit);
  size_t outstanding() const;

 private:
  friend class ClockHold;
  void Drop(uint64_t id);

  struct Entry {
    std::string what;
    std::chrono::steady_clock::time_point since;
    bool expired = false;
  };
  mutable std::mutex m_mutex;
  std::condition_variable m_dropped;
  std::map<uint64_t, Entry> m_holds;
  uint64_t m_nextId = 1;
};

}  // namespace kiln
