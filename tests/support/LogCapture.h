/*
 * Construction silences the console and registers a listener that copies messages into a vector
 * under a mutex; destruction undoes both. The counting, searching and dumping methods work on a
 * snapshot from messages(), so the lock is not held while they compare or format text.
 */
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LogOutput.h"

namespace corvid::test {

// Collects what reaches the engine's log output, from any thread; the console stays quiet meanwhile.
class LogCapture {
 public:
  struct Message {
    kiln::LogLevel level;
    std::string text;
  };
  LogCapture() {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    m_id = kiln::LogOutput::Instance().AddListener([this](const kiln::LogMessage& m) {
      std::lock_guard lock(m_mutex);
      m_messages.push_back({m.level, std::string(m.text)});
    });
  }
  ~LogCapture() {
    // The listener captures this, so it is removed before the members it writes to are destroyed.
    kiln::LogOutput::Instance().RemoveListener(m_id);
    kiln::LogOutput::Instance().SetConsoleEnabled(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Message> messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  size_t Count(kiln::LogLevel level, std::string_view part) { return CountIf(part, &level); }
  size_t Count(std::string_view part) { return CountIf(part, nullptr); }
  bool Contains(kiln::LogLevel level, std::string_view part) { return Count(level, part) > 0; }
  bool Contains(std::string_view part) { return Count(part) > 0; }
  std::string Dump() {
    std::string out;
    for (const auto& m : messages()) out += std::to_string(static_cast<int>(m.level)) + ": " + m.text + "\n";
    return out;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
  }

 private:
  // A null level matches messages of every level. The part is matched as a plain, case-sensitive
  // substring, so an empty one matches every message.
  size_t CountIf(std::string_view part, const kiln::LogLevel* level) {
    size_t n = 0;
    for (const auto& m : messages())
      if ((!level || m.level == *level) && m.text.find(part) != std::string::npos) ++n;
    return n;
  }
  kiln::LogOutput::ListenerId m_id;
  std::mutex m_mutex;
  std::vector<Message> m_messages;
};

}  // namespace corvid::test
