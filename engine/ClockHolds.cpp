/*
 * Keeps outstanding work as numbered entries in a mutex-guarded map and blocks a waiter until they
 * are dropped or too old. Take registers an entry and returns a hold that shares ownership of the
 * tracker, and Release erases the entry and wakes Wait.
 */
#include "engine/ClockHolds.h"

#include <optional>
#include <utility>

namespace kiln {

ClockHold::ClockHold(ClockHold&& other) noexcept
    : m_owner(std::move(other.m_owner)), m_id(std::exchange(other.m_id, 0)) {}

ClockHold& ClockHold::operator=(ClockHold&& other) noexcept {
  if (this != &other) {
    Release();
    m_owner = std::move(other.m_owner);
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

void ClockHold::Release() {
  // Moving the owner out first makes a second Release do nothing.
  if (auto owner = std::move(m_owner)) owner->Drop(m_id);
}

ClockHold ClockHolds::Take(std::string what) {
  std::lock_guard lock(m_mutex);
  const uint64_t id = m_nextId++;
  m_holds.emplace(id, Entry{std::move(what), std::chrono::steady_clock::now()});
  return ClockHold(shared_from_this(), id);
}

void ClockHolds::Drop(uint64_t id) {
  {
    std::lock_guard lock(m_mutex);
    m_holds.erase(id);
  }
  m_dropped.notify_all();
}

size_t ClockHolds::outstanding() const {
  std::lock_guard lock(m_mutex);
  return m_holds.size();
}

std::vector<std::string> ClockHolds::Wait(std::chrono::steady_clock::duration limit) {
  std::vector<std::string> expired;
  std::unique_lock lock(m_mutex);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (auto& [id, entry] : m_holds) {
      // An expired entry stays in the map, and in outstanding(), until its hold is dropped.
      if (entry.expired) continue;
      const auto deadline = entry.since + limit;
      if (deadline <= now) {
        entry.expired = true;
        expired.push_back(entry.what);
      } else if (!next || deadline < *next) {
        next = deadline;
      }
    }
    if (!next) return expired;
    // Any wakeup, even a spurious one, leads to a fresh scan.
    m_dropped.wait_until(lock, *next);
  }
}

}  // namespace kiln
