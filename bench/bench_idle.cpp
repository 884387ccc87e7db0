// What idle clients cost: N `corvid run` processes of the demo package (default 50) on the real clock at the
// app's own frame rate, each in the hall and connected to the demo's hall server (which sends its heartbeat), as a QA
// fleet runs them. Their CPU (utime + stime from /proc/<pid>/stat, sampled at clock ticks, and the exact time on a
// CPU from every thread's /proc/<pid>/task/*/schedstat) and wake-ups (voluntary and involuntary
// context switches of every thread, /proc/<pid>/task/*/status) are read at the start and the end of a
// window (60 s by default). Two baselines are measured over the same window the same way: a process that
// only sleeps, and one that only wakes at the app's frame rate, which is what any frame loop costs before
// it does any work on this machine.
//
//   bench_idle [--seconds S] [--clients N] [--corvid PATH]     (--corvid: another build's binary)
//
// The servers run in this process, as `corvid demo` runs them; the clients read their scripts from a copy
// of the demo's scripts in which the hall connects, validates and then stays.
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/AppConst.h"
#include "bench/BenchReport.h"
#include "tools/corvid/DemoWorkspace.h"
#include "tools/gameserver/GameServer.h"
#include "tools/updateserver/UpdateServer.h"

extern char** environ;

namespace fs = std::filesystem;
using Corvid::Tools::DemoWorkspace;
using Corvid::Tools::GameServer;
using Corvid::Tools::UpdateServer;

namespace {

constexpr const char* kInTheHall = "idle: in the hall";

// The demo's hall, except that it stays: connect, validate, hear both answers, then nothing but the frame
// counter that the demo's hall also runs every frame.
constexpr const char* kIdleHall = R"(-- The hall of an idle client: connects, validates and stays.
local Util = Corvid.Util
require "Logic/SDKHandler"

HallManager = {}

local frames = 0
local function countFrames()
  frames = frames + 1
end

function HallManager.OnInitOK()
  UpdateBeat:Add(countFrames)
  Corvid.AppConst.GSocketAddress = "127.0.0.1"
  Corvid.AppConst.GSocketPort = @PORT@
  local hall = NetGServer.Instance
  local heard = {}
  NetGServer.onAnswer = function(main, sub, text) heard[text] = true end
  hall.ConnectCompleted = function() hall:SendTCP_Validate() end
  local question = Corvid.ByteBuffer.New()
  question:WriteString("hello")
  hall:SendMessage(1, 2, question)
  coroutine.start(function()
    while not (heard["validated"] and heard["welcome to the demo hall"]) do coroutine.step(1) end
    NetGServer.onAnswer = nil
    Util.Log("idle: in the hall")
  end)
end

function HallManager.OnInitSkill() end
function HallManager.EscapeAction() end
function HallManager.OnPause() end
function HallManager.OnResume() end
)";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_idle: %s\n", what.c_str());
  std::exit(1);
}

struct Options {
  double seconds = 60;
  bool shortened = false;
  int clients = 50;
  std::string corvid = CORVID_BINARY;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Fail("usage: bench_idle [--seconds S] [--clients N] [--corvid PATH]");
    const std::string value = argv[++i];
    if (arg == "--seconds") {
      o.seconds = std::stod(value);
      o.shortened = o.seconds != 60;
    } else if (arg == "--clients") {
      o.clients = std::stoi(value);
    } else if (arg == "--corvid") {
      o.corvid = value;
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (o.seconds <= 0 || o.clients <= 0) Fail("--seconds and --clients must be above 0");
  return o;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) Fail("cannot write " + file.string());
}

// Starts the command with stdout and stderr going to the log file.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + args[0]);
  return pid;
}

bool Alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void Stop(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGTERM);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Waits (checking a few times a second) until every log holds the text; false when a process ended first or
// the deadline passed.
bool WaitForLine(const std::vector<pid_t>& pids, const std::vector<fs::path>& logs, const std::string& text,
                 std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::vector<bool> seen(logs.size());
  while (std::chrono::steady_clock::now() < until) {
    bool all = true;
    for (size_t i = 0; i < logs.size(); ++i) {
      if (!seen[i]) seen[i] = ReadFile(logs[i]).find(text) != std::string::npos;
      if (!seen[i] && !Alive(pids[i])) return false;
      all = all && seen[i];
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// One thread's counters.
struct ThreadSample {
  double runSeconds = 0;  // time on a CPU, to the nanosecond (/proc/.../schedstat)
  long wakes = 0;
};

// A process's counters: CPU of all its threads, including those that have ended, and the counters of the
// threads alive now, by thread id (in the order they were made).
struct Sample {
  double cpuSeconds = 0;
  std::map<int, ThreadSample> threads;
  long wakes() const {
    long total = 0;
    for (const auto& [tid, t] : threads) total += t.wakes;
    return total;
  }
  double runSeconds() const {
    double total = 0;
    for (const auto& [tid, t] : threads) total += t.runSeconds;
    return total;
  }
};

// utime + stime of a /proc/.../stat text, in seconds; the fields after the command name, which may hold spaces.
double StatCpuSeconds(const std::string& stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long SwitchCount(const std::string& status) {
  long total = 0;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

Sample Read(pid_t pid) {
  Sample s;
  const fs::path proc = "/proc/" + std::to_string(pid);
  s.cpuSeconds = StatCpuSeconds(ReadFile(proc / "stat"));
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
    ThreadSample t;
    t.runSeconds = std::strtod(ReadFile(task.path() / "schedstat").c_str(), nullptr) / 1e9;
    t.wakes = SwitchCount(ReadFile(task.path() / "status"));
    s.threads[std::stoi(task.path().filename().string())] = t;
  }
  return s;
}

// The servers, the demo's package made for them, the idle hall's scripts, and one data folder that has
// everything downloaded, so that the clients start straight into the hall.
class Setup {
 public:
  explicit Setup(const Options& o) : m_corvid(o.corvid) {
    std::string error;
    const fs::path content = fs::path(CORVID_SOURCE_DIR) / "content/demo";
    auto rules = Corvid::Tools::LoadGameRules((content / "server/game-rules.json").string(), error);
    if (!rules) Fail(error);
    m_heartbeat = rules->heartbeatSeconds;
    m_hall = std::make_unique<GameServer>(*rules);
    m_hall->SetLog({});
    if (!m_hall->Start("127.0.0.1", 0, error)) Fail("hall server: " + error);
    if (!m_workspace.Create(error) || !m_updates.Start(m_workspace.server(), {}, error)) Fail("update server: " + error);
    const std::string address = "http://127.0.0.1:" + std::to_string(m_updates.port());
    if (!m_workspace.Fill(content, address, error)) Fail(error);
    m_root = m_workspace.app().parent_path();
    m_settings = {"--set", "Strata.Example.Startup.downloadURL=" + address + "/", "--set",
                  "NetGServer.ValidateKey=" + rules->validateKey};

    fs::copy(fs::path(CORVID_SOURCE_DIR) / "content/demo-source/scripts", scripts(), fs::copy_options::recursive);
    std::string hall = kIdleHall;
    hall.replace(hall.find("@PORT@"), 6, std::to_string(m_hall->port()));
    WriteFile(scripts() / "Logic/HallManager.lua", hall);
    Prime();
  }

  GameServer& hall() { return *m_hall; }
  double heartbeat() const { return m_heartbeat; }
  fs::path root() const { return m_root; }
  fs::path scripts() const { return m_root / "idle-scripts"; }

  std::vector<std::string> ClientCommand(const fs::path& data) const {
    std::vector<std::string> args = {m_corvid, "run", "--content", m_workspace.app().string(), "--data",
                                     data.string(), "--scripts", scripts().string()};
    args.insert(args.end(), m_settings.begin(), m_settings.end());
    return args;
  }
  // A data folder of its own for each client, copied from the primed one.
  fs::path NewDataFolder(int client) const {
    const fs::path data = m_root / ("client-" + std::to_string(client));
    fs::copy(primed(), data, fs::copy_options::recursive);
    return data;
  }

 private:
  fs::path primed() const { return m_root / "primed"; }

  // The first start asks the player before it downloads: this one answers yes (the box's button is clicked
  // until it has gone), downloads, and stops once it is in the hall.
  void Prime() {
    const fs::path answers = m_root / "answer-yes.jsonl";
    std::string lines;
    for (int i = 1; i <= 120; ++i)
      lines += "{\"time\": " + std::to_string(i * 0.25) + ", \"click\": \"Canvas/SystemBox/Confirm\"}\n";
    WriteFile(answers, lines);
    std::vector<std::string> args = ClientCommand(primed());
    args.insert(args.end(), {"--input", answers.string()});
    const fs::path log = m_root / "primed.log";
    const pid_t pid = Spawn(args, log);
    const bool ready = WaitForLine({pid}, {log}, kInTheHall, std::chrono::seconds(60));
    Stop({pid});
    if (!ready) Fail("the first client did not reach the hall; its output:\n" + ReadFile(log));
  }

  std::string m_corvid;
  double m_heartbeat = 0;
  std::unique_ptr<GameServer> m_hall;
  DemoWorkspace m_workspace;
  UpdateServer m_updates;
  fs::path m_root;
  std::vector<std::string> m_settings;
};

double PerSecond(double count, double seconds) { return count / seconds; }

// The second baseline: what any frame loop at this rate costs before it does any work.
[[noreturn]] void WakeLoop(int rate) {
  const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
  for (auto next = std::chrono::steady_clock::now();; next += period) std::this_thread::sleep_until(next);
}

struct Totals {
  double cpuSeconds = 0;  // in clock ticks: a process that runs for microseconds is charged by sampling
  double runSeconds = 0;  // exact, of the threads alive at both ends
  long wakes = 0;
};

Totals Difference(const std::vector<Sample>& before, const std::vector<Sample>& after) {
  Totals t;
  for (size_t i = 0; i < before.size(); ++i) {
    t.cpuSeconds += after[i].cpuSeconds - before[i].cpuSeconds;
    t.wakes += after[i].wakes() - before[i].wakes();
    t.runSeconds += after[i].runSeconds() - before[i].runSeconds();
  }
  return t;
}

// Per thread, in the order the threads were made (the frame thread first), the mean over the clients of
// the threads that lived through the whole window.
void PrintThreads(const std::vector<Sample>& before, const std::vector<Sample>& after, double window) {
  std::map<size_t, std::pair<ThreadSample, int>> byPlace;
  for (size_t i = 0; i < before.size(); ++i) {
    size_t place = 0;
    for (const auto& [tid, t] : after[i].threads) {
      const auto was = before[i].threads.find(tid);
      if (was == before[i].threads.end()) continue;
      auto& [sum, count] = byPlace[place++];
      sum.runSeconds += t.runSeconds - was->second.runSeconds;
      sum.wakes += t.wakes - was->second.wakes;
      ++count;
    }
  }
  std::printf("by thread, mean of the clients (time on a CPU from schedstat):\n");
  for (const auto& [place, entry] : byPlace) {
    const auto& [sum, count] = entry;
    const double wakes = PerSecond(static_cast<double>(sum.wakes) / count, window);
    const double run = PerSecond(sum.runSeconds / count, window);
    std::printf("  thread %zu%-14s %8.1f wake-ups/s %8.4f %% of a core %8.1f us a wake-up\n", place,
                place == 0 ? " (frames)" : "", wakes, 100 * run, wakes > 0 ? 1e6 * run / wakes : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--wake-loop") WakeLoop(std::stoi(argv[2]));
  const Options o = ParseOptions(argc, argv);
  Setup setup(o);

  std::vector<pid_t> clients;
  std::vector<fs::path> logs;
  for (int i = 0; i < o.clients; ++i) {
    logs.push_back(setup.root() / ("client-" + std::to_string(i) + ".log"));
    clients.push_back(Spawn(setup.ClientCommand(setup.NewDataFolder(i)), logs.back()));
  }
  if (!WaitForLine(clients, logs, kInTheHall, std::chrono::seconds(120))) {
    Stop(clients);
    Fail("not every client reached the hall");
  }
  const int rate = Corvid::AppConst::GameFrameRate;
  // Several of each: one process's CPU over a short window is a few clock ticks.
  const int baselineCount = std::min(o.clients, 10);
  std::vector<pid_t> sleepers, wakers;
  for (int i = 0; i < baselineCount; ++i) {
    sleepers.push_back(Spawn({"sleep", "infinity"}, "/dev/null"));
    wakers.push_back(Spawn({fs::read_symlink("/proc/self/exe").string(), "--wake-loop", std::to_string(rate)}, "/dev/null"));
  }
  // Start-up work that a client leaves behind (a download thread ending, the first heartbeats) settles.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  auto sampleAll = [](const std::vector<pid_t>& pids) {
    std::vector<Sample> samples;
    for (pid_t pid : pids) samples.push_back(Read(pid));
    return samples;
  };
  const std::vector<Sample> before = sampleAll(clients), sleepersBefore = sampleAll(sleepers),
                            wakersBefore = sampleAll(wakers);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const std::vector<Sample> after = sampleAll(clients), sleepersAfter = sampleAll(sleepers),
                            wakersAfter = sampleAll(wakers);
  const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t connected = setup.hall().OpenConnections();

  int alive = 0;
  for (pid_t pid : clients) alive += Alive(pid) ? 1 : 0;
  Stop(clients);
  Stop(sleepers);
  Stop(wakers);
  if (alive != o.clients) Fail(std::to_string(o.clients - alive) + " clients ended during the window");
  if (connected < static_cast<size_t>(o.clients))
    Fail("only " + std::to_string(connected) + " clients were still connected at the end");

  const Totals all = Difference(before, after);
  const Totals sleeper = Difference(sleepersBefore, sleepersAfter);
  const Totals waker = Difference(wakersBefore, wakersAfter);
  std::printf("%d idle clients in the hall on the real clock at the app's frame rate (%d fps), connected; hall "
              "heartbeat every %.2g s\n", o.clients, rate, setup.heartbeat());
  std::printf("window: %.1f s%s\n", window, o.shortened ? " (shortened by --seconds; the default is 60 s)" : "");
  std::printf("baselines over the same window, %d processes each: one that only sleeps (sleep infinity), and one that "
              "only wakes %d times a second (the floor of any frame loop at that rate)\n\n", baselineCount, rate);
  PrintThreads(before, after, window);
  std::printf("\n");
  PrintFigure("idle client in the hall: CPU per client", 100 * PerSecond(all.cpuSeconds / o.clients, window), "%core",
              "at most 0.1%");
  PrintFigure("idle client in the hall: time on a CPU per client (schedstat)",
              100 * PerSecond(all.runSeconds / o.clients, window), "%core", "at most 0.1%");
  PrintFigure("idle client in the hall: wake-ups per client",
              PerSecond(static_cast<double>(all.wakes) / o.clients, window), "1/s");
  auto perProcess = [&](double total) { return PerSecond(total / baselineCount, window); };
  PrintFigure("baseline, a sleeping process: CPU", 100 * perProcess(sleeper.cpuSeconds), "%core");
  PrintFigure("baseline, a sleeping process: wake-ups", perProcess(static_cast<double>(sleeper.wakes)), "1/s");
  PrintFigure("baseline, a process waking at the frame rate: CPU", 100 * perProcess(waker.cpuSeconds), "%core");
  PrintFigure("baseline, a process waking at the frame rate: wake-ups", perProcess(static_cast<double>(waker.wakes)),
              "1/s");
  PrintFigure("baseline, a process waking at the frame rate: time on a CPU (schedstat)", 100 * perProcess(waker.runSeconds),
              "%core");
  if (waker.runSeconds > 0)
    PrintFigure("idle client / a process waking at the frame rate: time on a CPU",
                (all.runSeconds / o.clients) / (waker.runSeconds / baselineCount), "x");
  return 0;
}
