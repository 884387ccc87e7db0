/*
 * Calls registered methods by name once their time on the engine's clock has come. Adding appends
 * an entry and cancelling only flags it, so both can happen while Run is walking the list. Run
 * alone drops flagged entries, once its walk is over.
 */
#include "engine/InvokeScheduler.h"

#include <algorithm>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace kiln {

void InvokeScheduler::Add(Behaviour* owner, std::string_view method, double delay, double rate) {
  m_entries.push_back({owner, owner, std::string(method), m_engine.time().time() + std::max(0.0, delay), rate});
}

void InvokeScheduler::Cancel(const Behaviour* owner, std::string_view method) {
  for (auto& e : m_entries)
    if (e.key == owner && e.method == method) e.cancelled = true;
}

void InvokeScheduler::CancelAll(const Behaviour* owner) {
  for (auto& e : m_entries)
    if (e.key == owner) e.cancelled = true;
}

bool InvokeScheduler::IsInvoking(const Behaviour* owner, std::string_view method) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const Entry& e) { return !e.cancelled && e.key == owner && e.method == method; });
}

void InvokeScheduler::Run() {
  const double now = m_engine.time().time();
  // Calls may add or cancel entries: walk by index over the entries present at the start.
  const size_t count = m_entries.size();
  for (size_t i = 0; i < count; ++i) {
    if (m_entries[i].cancelled || m_entries[i].time > now) continue;
    Behaviour* owner = m_entries[i].owner.get();
    if (!owner) {
      m_entries[i].cancelled = true;
      continue;
    }
    // Copied because the call below may add entries, and a reallocation would invalidate a
    // reference into m_entries.
    const std::string method = m_entries[i].method;
    // The entry is settled before the call, so the method can cancel its own repeat. With time
    // 1.0, rate 0.5 and now 2.2, the next time is 1.5: still past, so later runs catch up one call
    // each. Rate 0 gives now + 1e-9, which is not due until the clock advances.
    if (m_entries[i].rate < 0)
      m_entries[i].cancelled = true;
    else  // a repeating call runs at most once a frame
      m_entries[i].time = std::max(m_entries[i].time + m_entries[i].rate, m_entries[i].rate > 0 ? 0.0 : now + 1e-9);
    const auto* call = ComponentRegistry::Instance().FindMethod(*owner, method);
    if (!call) {
      const auto* type = ComponentRegistry::Instance().Find(*owner);
      LogOutput::Instance().Log(LogLevel::Warning, "Trying to Invoke method: " + (type ? type->name : std::string("?")) +
                                                       "." + method + " couldn't be called.");
      m_entries[i].cancelled = true;
      continue;
    }
    m_engine.Guarded([&] { (*call)(*owner, {}); });
  }
  std::erase_if(m_entries, [](const Entry& e) { return e.cancelled; });
}

}  // namespace kiln
