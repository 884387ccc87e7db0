// Debug.Log of 100 000 lines with the log file on (every line kept for the next run through the mapped
// journal, written in batches of five) against the same lines with the file off, and against a bare write(2)
// of each line, the cost the journal saves over writing every line through.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "base/Debug.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "services/LogManager.h"

namespace {

constexpr int kLines = 100000;
constexpr int kRounds = 7;
constexpr double kGoal = 3.0;  // the file may cost at most this many times the bare facade

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LogLines() {
  for (int i = 0; i < kLines; ++i) Debug::Log("a line of the kind the shell logs, number " + std::to_string(i));
}

// Median seconds for the lines in an engine whose log manager writes or not.
double Facade(const std::filesystem::path& data, bool writeOn) {
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    std::filesystem::remove_all(data);
    kiln::EngineOptions options{.clock = kiln::ClockKind::Virtual};
    options.persistentData = data;
    kiln::Engine engine(options);
    LogManager::IsOpenWriteLog = writeOn;
    if (!LogManager::Instance()) return -1;
    rounds.push_back(Seconds(LogLines));
  }
  return Median(rounds);
}

double BareWrites(const std::filesystem::path& file) {
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    rounds.push_back(Seconds([fd] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "2026-01-01 00:00:00 [2026-01-01 00:00:00][Log]a line of the kind the shell logs, number " +
                                 std::to_string(i) + "\n";
        if (::write(fd, line.data(), line.size()) < 0) break;
      }
    }));
    ::close(fd);
  }
  return Median(rounds);
}

}  // namespace

int main() {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  Corvid::RegisterShell();
  const auto dir = std::filesystem::temp_directory_path() / ("bench_log_file-" + std::to_string(getpid()));
  const double off = Facade(dir / "off", false);
  const double on = Facade(dir / "on", true);
  const double bare = BareWrites(dir / "bare.log");
  std::filesystem::remove_all(dir);
  if (off <= 0 || on <= 0 || bare <= 0) {
    std::printf("the log manager could not be made\n");
    return 1;
  }
  PrintFigure("Debug.Log, log file off, per line", off / kLines * 1e9, "ns");
  PrintFigure("Debug.Log, log file on (journal, batches of 5), per line", on / kLines * 1e9, "ns");
  PrintFigure("bare write(2) of each line, per line", bare / kLines * 1e9, "ns");
  PrintFigure("Debug.Log file on / file off (time)", on / off, "x", AtMost(kGoal));
  return 0;
}
