#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Corvid {

// Keeps a callback in a list for as long as it lives: destroying (or resetting) it takes the callback out.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      m_cancel = std::exchange(other.m_cancel, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (auto cancel = std::exchange(m_cancel, {})) cancel();
  }
  explicit operator bool() const { return static_cast<bool>(m_cancel); }

 private:
  std::function<void()> m_cancel;
};

// Callbacks run in the order they subscribed. A callback that leaves the list while others run (its token
// destroyed by an earlier one) is not called any more; one that joins meanwhile runs from the next time on.
template <class... A>
class CallbackList {
 public:
  using Callback = std::function<void(A...)>;

  [[nodiscard]] Subscription Subscribe(Callback callback) {
    uint64_t id;
    {
      std::lock_guard lock(m_state->mutex);
      id = m_state->nextId++;
      m_state->callbacks.emplace(id, std::make_shared<Callback>(std::move(callback)));
    }
    // The list may go first (a static destroyed at exit): the token then has nothing to remove.
    return Subscription([weak = std::weak_ptr<State>(m_state), id] {
      if (auto state = weak.lock()) {
        std::lock_guard lock(state->mutex);
        state->callbacks.erase(id);
      }
    });
  }

  void Invoke(A... args) const {
    std::vector<uint64_t> ids;
    {
      std::lock_guard lock(m_state->mutex);
      for (const auto& entry : m_state->callbacks) ids.push_back(entry.first);
    }
    for (uint64_t id : ids) {
      std::shared_ptr<Callback> callback;
      {
        std::lock_guard lock(m_state->mutex);
        auto it = m_state->callbacks.find(id);
        if (it == m_state->callbacks.end()) continue;
        callback = it->second;
      }
      (*callback)(args...);
    }
  }

  size_t size() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->callbacks.size();
  }

 private:
  struct State {
    std::mutex mutex;
    uint64_t nextId = 0;
    std::map<uint64_t, std::shared_ptr<Callback>> callbacks;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace Corvid
