// Wall time and peak memory of `corvid run --clock virtual` on the demo, from process start to the end
// of the first frame after OnInitOK (frame 5), against `corvid --help` (process start alone).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double ms;
  double peakMb;
};

Sample RunOnce(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss / 1024.0};
}

Sample Median(const std::vector<std::string>& args, int runs) {
  std::vector<double> times;
  double peak = 0;
  for (int i = 0; i < runs; ++i) {
    Sample s = RunOnce(args);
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
  const int runs = 21;
  const Sample base = Median({corvid, "--help"}, runs);
  const Sample run = Median({corvid, "run", "--content", std::string(CORVID_SOURCE_DIR) + "/content/demo", "--data", data,
                             "--clock", "virtual", "--frames", "5"},
                            runs);
  std::printf("startup to the first frame after OnInitOK, median of %d runs:\n", runs);
  std::printf("  corvid run (demo, virtual clock, 5 frames)  %7.2f ms  peak %6.2f MB   (goal: under 50 ms and 16 MB)\n",
              run.ms, run.peakMb);
  std::printf("  baseline: corvid --help                      %7.2f ms  peak %6.2f MB\n", base.ms, base.peakMb);
  std::printf("  ratio                                        %7.2fx          %6.2fx\n", run.ms / base.ms,
              run.peakMb / base.peakMb);
  return 0;
}
