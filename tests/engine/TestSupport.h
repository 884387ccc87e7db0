#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace kiln::test {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("corvid-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// The virtual clock at a frame rate that makes frame times exact in binary.
inline EngineOptions VirtualClock(int fps = 4, std::filesystem::path content = {}) {
  EngineOptions options;
  options.clock = ClockKind::Virtual;
  options.targetFrameRate = fps;
  options.content = std::move(content);
  return options;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::filesystem::path Fixture(std::string_view name) {
  return std::filesystem::path(CORVID_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// Collects what the engine logs while it lives.
class LogCapture {
 public:
  LogCapture() {
    m_id = LogOutput::Instance().AddListener([this](const LogMessage& m) {
      m_messages.push_back({m.level, std::string(m.text)});
    });
  }
  ~LogCapture() { LogOutput::Instance().RemoveListener(m_id); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  struct Message {
    LogLevel level;
    std::string text;
  };
  const std::vector<Message>& messages() const { return m_messages; }
  bool Contains(LogLevel level, std::string_view part) const {
    for (const auto& m : m_messages)
      if (m.level == level && m.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  LogOutput::ListenerId m_id;
  std::vector<Message> m_messages;
};

}  // namespace kiln::test
