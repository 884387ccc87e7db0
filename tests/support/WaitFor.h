#pragma once
#include <chrono>
#include <thread>

namespace corvid::test {

// Polls until the condition holds or a generous deadline passes; never a timing assertion.
template <class F>
bool WaitFor(F&& condition, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace corvid::test
