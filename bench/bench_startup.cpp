// Wall time and peak memory of `corvid demo` on its second start (everything already downloaded), from process
// start to the line of HallManager.OnInitOK, against `corvid --help` (process start alone). The demo runs on the
// real clock: its three scenes load over frames, as they do for a player.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double ms;
  double peakMb;
};

// Runs the command; with `until`, the time is taken when a line of its output holds that text, and the process is
// then stopped. Peak memory is the process's own.
Sample RunOnce(const std::vector<std::string>& args, const std::string& until = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  auto end = start;
  bool seen = until.empty();
  std::string pending;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    if (seen) continue;
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.find(until) != std::string::npos) {
      end = std::chrono::steady_clock::now();
      seen = true;
      kill(pid, SIGTERM);
    }
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (until.empty()) end = std::chrono::steady_clock::now();
  if (!seen || (until.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss / 1024.0};
}

Sample Median(const std::vector<std::string>& args, int runs, const std::string& until = {}) {
  std::vector<double> times;
  double peak = 0;
  for (int i = 0; i < runs; ++i) {
    Sample s = RunOnce(args, until);
    times.push_back(s.ms);
    peak = std::max(peak, s.peakMb);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], peak};
}

}  // namespace

int main() {
  const std::string corvid = CORVID_BINARY;
  const std::string data = "/tmp/corvid-bench-startup";
  const int runs = 11;
  const std::vector<std::string> demo = {corvid, "demo", "--data", data};
  RunOnce(demo, "demo: HallManager.OnInitOK");  // the first start downloads; it is not measured
  const Sample base = Median({corvid, "--help"}, runs);
  const Sample run = Median(demo, runs, "demo: HallManager.OnInitOK");
  std::printf("corvid demo, second start, process start to OnInitOK, median of %d runs:\n", runs);
  std::printf("  corvid demo (real clock, 60 fps)   %8.2f ms  peak %6.2f MB\n", run.ms, run.peakMb);
  std::printf("  baseline: corvid --help            %8.2f ms  peak %6.2f MB\n", base.ms, base.peakMb);
  std::printf("  ratio                              %8.2fx          %6.2fx\n", run.ms / base.ms,
              run.peakMb / base.peakMb);
  return 0;
}
