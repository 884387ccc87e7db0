#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace kiln {

// The rule every transfer follows: it fails once no byte has moved for the time-out. Asked from libcurl's
// progress callback, which runs at least about once a second even when nothing arrives.
class NoProgressTimer {
 public:
  explicit NoProgressTimer(std::chrono::milliseconds timeout)
      : m_timeout(timeout), m_last(std::chrono::steady_clock::now()) {}

  // True once `bytes` (everything moved so far) has not changed for the time-out.
  bool Expired(int64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (bytes != m_bytes) {
      m_bytes = bytes;
      m_last = now;
      return false;
    }
    return now - m_last >= m_timeout;
  }
  // The failure's text: the address and the time-out.
  std::string Describe(const std::string& url) const;

 private:
  std::chrono::milliseconds m_timeout;
  std::chrono::steady_clock::time_point m_last;
  int64_t m_bytes = 0;
};

}  // namespace kiln
