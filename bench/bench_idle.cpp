// What idle clients cost: N `corvid run` processes of the demo package (default 50) on the real clock at the
// app's own frame rate, each in the hall and connected to the demo's hall server (which sends its heartbeat), as a QA
// fleet runs them. Their CPU (utime + stime from /proc/<pid>/stat) and wake-ups (voluntary and involuntary
// context switches of every thread, /proc/<pid>/task/*/status) are read at the start and the end of a
// window (60 s by default). The baseline, measured over the same window the same way, is a process that
// only sleeps.
//
//   bench_idle [--seconds S] [--clients N] [--corvid PATH]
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
  std::string name;
  double cpuSeconds = 0;
  long wakes = 0;
};

// A process's counters: CPU of all its threads, including those that have ended, and wake-ups of the
// threads alive now, by thread id.
struct Sample {
  double cpuSeconds = 0;
  std::map<int, ThreadSample> threads;
  long wakes() const {
    long total = 0;
    for (const auto& [tid, t] : threads) total += t.wakes;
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
    t.name = ReadFile(task.path() / "comm");
    if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
    t.cpuSeconds = StatCpuSeconds(ReadFile(task.path() / "stat"));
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

}  // namespace

int main(int argc, char** argv) {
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
  const pid_t sleeper = Spawn({"sleep", "infinity"}, "/dev/null");
  // Start-up work that a client leaves behind (a download thread ending, the first heartbeats) settles.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<Sample> before;
  for (pid_t pid : clients) before.push_back(Read(pid));
  const Sample sleeperBefore = Read(sleeper);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  std::vector<Sample> after;
  for (pid_t pid : clients) after.push_back(Read(pid));
  const Sample sleeperAfter = Read(sleeper);
  const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t connected = setup.hall().OpenConnections();

  int alive = 0;
  for (pid_t pid : clients) alive += Alive(pid) ? 1 : 0;
  Stop(clients);
  Stop({sleeper});
  if (alive != o.clients) Fail(std::to_string(o.clients - alive) + " clients ended during the window");
  if (connected < static_cast<size_t>(o.clients))
    Fail("only " + std::to_string(connected) + " clients were still connected at the end");

  double cpu = 0;
  long wakes = 0;
  for (int i = 0; i < o.clients; ++i) {
    cpu += after[i].cpuSeconds - before[i].cpuSeconds;
    wakes += after[i].wakes() - before[i].wakes();
  }
  std::printf("%d idle clients in the hall on the real clock at the app's frame rate, connected; hall heartbeat every %.2g s\n",
              o.clients, setup.heartbeat());
  std::printf("window: %.1f s%s\n", window, o.shortened ? " (shortened by --seconds; the default is 60 s)" : "");
  std::printf("baseline: a process that only sleeps (sleep infinity), measured over the same window\n");
  std::printf("\nclient 0 by thread (wake-ups a second, share of a core):\n");
  for (const auto& [tid, t] : after[0].threads) {
    const auto it = before[0].threads.find(tid);
    const ThreadSample was = it == before[0].threads.end() ? ThreadSample{} : it->second;
    std::printf("  %7d %-16s %9.1f /s %8.3f %%\n", tid, t.name.c_str(), PerSecond(t.wakes - was.wakes, window),
                100 * PerSecond(t.cpuSeconds - was.cpuSeconds, window));
  }
  std::printf("\n");
  PrintFigure("idle client in the hall: CPU per client", 100 * PerSecond(cpu / o.clients, window), "%core",
              "at most 0.1%");
  PrintFigure("idle client in the hall: wake-ups per client", PerSecond(static_cast<double>(wakes) / o.clients, window),
              "1/s");
  PrintFigure("baseline, a sleeping process: CPU", 100 * PerSecond(sleeperAfter.cpuSeconds - sleeperBefore.cpuSeconds, window),
              "%core");
  PrintFigure("baseline, a sleeping process: wake-ups",
              PerSecond(static_cast<double>(sleeperAfter.wakes() - sleeperBefore.wakes()), window), "1/s");
  return 0;
}
