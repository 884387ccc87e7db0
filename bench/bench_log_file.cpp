// Debug.Log of 100 000 lines with the log file on (every line kept for the next run through the mapped
// journal, written in batches of five) against the same lines with the file off, and against a bare write(2)
// of each line, the cost the journal saves over writing every line through. Then a client killed with SIGKILL
// halfway through the lines: how many of the lines whose Debug.Log had returned the next start does not find.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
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

// Lines returned from before the kill that the next start does not find; -1 when the child could not run.
long LostToKill(const std::filesystem::path& data, long& logged) {
  auto* returned = static_cast<std::atomic<long>*>(
      mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (returned == MAP_FAILED) return -1;
  new (returned) std::atomic<long>(0);
  kiln::EngineOptions options{.clock = kiln::ClockKind::Virtual};
  options.persistentData = data;
  const pid_t child = fork();
  if (child == 0) {
    kiln::Engine engine(options);
    LogManager::IsOpenWriteLog = true;
    if (!LogManager::Instance()) _exit(1);
    for (long i = 0; i < kLines; ++i) {
      Debug::Log("killed client, line " + std::to_string(i) + ";");
      returned->store(i + 1);
    }
    _exit(0);
  }
  if (child < 0) return -1;
  while (returned->load() < kLines / 2) std::this_thread::sleep_for(std::chrono::microseconds(50));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const long upTo = logged = returned->load();
  munmap(returned, sizeof(std::atomic<long>));
  {
    kiln::Engine engine(options);  // the next start puts the journal's lines back
    if (!LogManager::Instance()) return -1;
  }
  std::set<long> found;
  for (const auto& entry : std::filesystem::directory_iterator(data / "Logs")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find("killed client, line "); at != std::string::npos)
        found.insert(std::stol(line.substr(at + 20)));
  }
  long lost = 0;
  for (long i = 0; i < upTo; ++i) lost += found.count(i) == 0;
  return lost;
}

}  // namespace

int main() {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  Corvid::RegisterShell();
  const auto dir = std::filesystem::temp_directory_path() / ("bench_log_file-" + std::to_string(getpid()));
  long logged = 0;
  const long lost = LostToKill(dir / "killed", logged);
  const double off = Facade(dir / "off", false);
  const double on = Facade(dir / "on", true);
  const double bare = BareWrites(dir / "bare.log");
  std::filesystem::remove_all(dir);
  if (off <= 0 || on <= 0 || bare <= 0 || lost < 0) {
    std::printf("the log manager could not be made\n");
    return 1;
  }
  PrintFigure("Debug.Log, log file off, per line", off / kLines * 1e9, "ns");
  PrintFigure("Debug.Log, log file on (journal, batches of 5), per line", on / kLines * 1e9, "ns");
  PrintFigure("bare write(2) of each line, per line", bare / kLines * 1e9, "ns");
  PrintFigure("Debug.Log file on / file off (time)", on / off, "x", AtMost(kGoal));
  PrintFigure("lines whose Debug.Log returned before a SIGKILL", static_cast<double>(logged), "lines");
  PrintFigure("  of them lost (not in the log files at the next start)", static_cast<double>(lost), "lines", "0");
  return 0;
}
