// Wall time and peak memory from process start to the line of HallManager.OnInitOK on a second start
// (everything already downloaded), against `corvid --help` (process start alone):
//  - `corvid demo` on the real clock: its three scenes load over frames, as they do for a player, and the demo
//    packs its workspace and runs its servers in the same process;
//  - `corvid run` of the same package, on the virtual and on the real clock, with the servers in this process:
//    the client alone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "tools/corvid/DemoWorkspace.h"
#include "tools/gameserver/GameServer.h"
#include "tools/updateserver/UpdateServer.h"

extern char** environ;

namespace {

struct Sample {
  double ms;
  double peakMiB;
};

// The peak resident memory of the process's own image so far (kB), 0 when unknown. The rusage of a child
// started by posix_spawn would not do: its maximum counts the parent's memory from before the exec.
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

// Runs the command; with `until`, the time and the peak memory are taken when a line of its output holds that
// text, and the process is then stopped. Without it, only the time is known.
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
  long peakKb = 0;
  bool seen = until.empty();
  std::string pending;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    if (seen) continue;
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.find(until) != std::string::npos) {
      end = std::chrono::steady_clock::now();
      peakKb = PeakKb(pid);
      seen = true;
      kill(pid, SIGTERM);
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (until.empty()) end = std::chrono::steady_clock::now();
  if (!seen || (until.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))) {
    std::fprintf(stderr, "%s %s failed\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "");
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), peakKb / 1024.0};
}

// The median time and the highest peak of the runs.
Sample Median(const std::vector<std::string>& args, int runs, const std::string& until = {}) {
  std::vector<double> times;
  double peak = 0;
  for (int i = 0; i < runs; ++i) {
    Sample s = RunOnce(args, until);
    times.push_back(s.ms);
    peak = std::max(peak, s.peakMiB);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], peak};
}

void Print(const std::string& label, const Sample& s, const std::string& msGoal = {}, const std::string& memGoal = {}) {
  PrintFigure(label + ": time", s.ms, "ms", msGoal);
  if (s.peakMiB > 0) PrintFigure(label + ": peak RSS", s.peakMiB, "MiB", memGoal);
}

void Fail(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "bench_startup: %s: %s\n", what.c_str(), error.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  using namespace Corvid::Tools;
  const std::string corvid = CORVID_BINARY;
  const fs::path content = fs::path(CORVID_SOURCE_DIR) / "content/demo";
  // A folder of this run's own: the first start below fills it, the measured starts find it full.
  const std::string data = (fs::temp_directory_path() / ("corvid-bench-startup-" + std::to_string(::getpid()))).string();
  const std::string initOk = "demo: HallManager.OnInitOK";
  const int runs = 11;
  const std::vector<std::string> demo = {corvid, "demo", "--data", data};
  RunOnce(demo, initOk);  // the first start downloads; it is not measured

  // The demo's package and servers, here, for the runs of the client alone.
  std::string error;
  auto rules = LoadGameRules((content / "server/game-rules.json").string(), error);
  if (!rules) Fail("game rules", error);
  GameServer hall(*rules);
  hall.SetLog({});
  DemoWorkspace workspace;
  UpdateServer updates;
  if (!hall.Start("127.0.0.1", 0, error)) Fail("game server", error);
  if (!workspace.Create(error) || !updates.Start(workspace.server(), {}, error)) Fail("update server", error);
  const std::string address = "http://127.0.0.1:" + std::to_string(updates.port());
  if (!workspace.Fill(content, address, error)) Fail("demo package", error);
  const std::vector<std::string> run = {corvid, "run", "--content", workspace.app().string(), "--data", data,
                                        "--set", "Strata.Example.Startup.downloadURL=" + address + "/",
                                        "--set", "NetGServer.ValidateKey=" + rules->validateKey};
  std::vector<std::string> virtualRun = run;
  virtualRun.insert(virtualRun.end(), {"--clock", "virtual"});

  const Sample base = Median({corvid, "--help"}, runs);
  const Sample demoRun = Median(demo, runs, initOk);
  const Sample virtualSample = Median(virtualRun, runs, initOk);
  const Sample realSample = Median(run, runs, initOk);
  std::printf("process start to HallManager.OnInitOK, second start, median time and highest peak of %d runs\n", runs);
  Print("corvid --help (process start and exit)", base);  // time only: it is gone before its memory can be read
  Print("corvid demo, real clock, to OnInitOK", demoRun);
  Print("corvid run --clock virtual, to OnInitOK", virtualSample, "<15 ms", "<12 MiB");
  Print("corvid run, real clock, to OnInitOK", realSample);
  PrintFigure("corvid run --clock virtual / corvid --help: time", virtualSample.ms / base.ms, "x");
  std::error_code ec;
  fs::remove_all(data, ec);
  return 0;
}
