#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace kiln {

// Work handed to the frame thread from any thread. Holders may outlive the engine: once it has closed
// the queue, posts are dropped.
class PostQueue {
 public:
  // False when the queue is closed and the work was dropped.
  bool Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_work.push_back(std::move(work));
    return true;
  }
  std::vector<std::function<void()>> Take() {
    std::vector<std::function<void()>> work;
    std::lock_guard lock(m_mutex);
    work.swap(m_work);
    return work;
  }
  void Close() {
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_work);
  }

 private:
  std::mutex m_mutex;
  std::vector<std::function<void()>> m_work;
  bool m_closed = false;
};

}  // namespace kiln
