#pragma once
#include "tests/support/TestFiles.h"
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid::test {

struct RunResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;
  // Lines of stdout that contain the text.
  size_t Count(std::string_view text) const;
};

// Runs the corvid binary with the arguments; stdout and stderr are read to the end.
RunResult RunCorvid(const std::vector<std::string>& args);

// `corvid run --content <package> --data <data> --clock virtual <extra...>`.
RunResult RunPackage(const std::filesystem::path& package, const std::filesystem::path& data,
                     const std::vector<std::string>& extra);

// A corvid process left running (a server); its stdout is read line by line and stderr is inherited.
// Stopped with SIGTERM when this goes, if not before.
class BackgroundCorvid {
 public:
  explicit BackgroundCorvid(const std::vector<std::string>& args);
  ~BackgroundCorvid();
  BackgroundCorvid(const BackgroundCorvid&) = delete;
  BackgroundCorvid& operator=(const BackgroundCorvid&) = delete;

  // The next line of stdout; nothing once stdout is closed or the deadline has passed.
  std::optional<std::string> ReadLine(std::chrono::seconds deadline = std::chrono::seconds(30));
  // Sends the signal and waits for the exit; the exit code, or -1 when the signal ended the process.
  int Stop(int signal = SIGTERM);

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
};

}  // namespace corvid::test
