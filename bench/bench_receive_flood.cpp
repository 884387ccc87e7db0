// A hall server floods a client as a user runs it: the engine's real frame loop at its frame rate,
// NetGServer made through the component registry (its ReceiveQueueLimit set as --set sets it), and a Lua
// HandleData that spends about 2 ms a frame. The server writes many 60 kB frames as fast as the client
// takes them. Each client runs in a child process of its own, so that its peak resident memory is its
// own: once with the default limit, and once with a limit no flood reaches, as the connection was
// before it had one. The figure is the peak (VmHWM) above the resident memory of the idle, connected
// client just before the flood.
//
//   bench_receive_flood [--frames N] [--fps N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/AppFacade.h"
#include "app/ShellRegistration.h"
#include "base/AppConst.h"
#include "base/ManagerName.h"
#include "bench/BenchReport.h"
#include "bench/ProcessMemory.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "net/NetGServer.h"
#include "script/LuaManager.h"
#include "tests/support/FloodServer.h"

namespace {

constexpr size_t kBody = 60000;
constexpr double kGoalMib = 64;

struct Result {
  long idleKb = 0, peakKb = 0;
  double seconds = 0, longestFrame = 0;
  long delivered = 0, outOfOrder = 0;
  size_t limit = 0, peakQueued = 0;
};

double Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const double n = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return n;
}

// The client's whole life, in the child process: connect, idle a second, tell the parent, take the
// flood, report.
[[noreturn]] void RunClient(int port, uint32_t frames, int fps, const std::optional<std::string>& limit, int report) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  auto engine = std::make_unique<kiln::Engine>(kiln::EngineOptions{.clock = kiln::ClockKind::Real, .targetFrameRate = fps});
  Corvid::RegisterShell();
  if (limit) kiln::ComponentRegistry::Instance().SetFieldOverride("NetGServer", "ReceiveQueueLimit", *limit);
  auto* manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
  Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, manager);
  Corvid::AppConst::GSocketAddress = "127.0.0.1";
  Corvid::AppConst::GSocketPort = port;
  lua_State* L = manager->state()->L();
  const char* script = R"(
    local ffi = require('ffi')
    ffi.cdef('typedef struct { long sec, nsec; } bench_time; int clock_gettime(int, bench_time*);')
    local ts = ffi.new('bench_time')
    local function now() ffi.C.clock_gettime(1, ts) return tonumber(ts.sec) + tonumber(ts.nsec) * 1e-9 end
    count, bad = 0, 0
    function NetGServer.HandleData(main, sub, noBody, buf)
      local t = now()
      while now() - t < 0.002 do end
      if buf:ReadInt32() ~= count then bad = bad + 1 end
      count = count + 1
    end
    local b = Corvid.ByteBuffer.New()
    b:WriteInt32(1)
    NetGServer.Instance:SendMessage(1, 1, b))";
  if (luaL_dostring(L, script) != 0) {
    std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
    _exit(1);
  }
  NetGServer* g = NetGServer::Instance();

  Result r;
  int idleFrames = 0;
  double floodStart = 0;
  engine->SetFrameHook([&](kiln::Engine& e) {
    if (floodStart == 0) {
      if (!g->Connected() || ++idleFrames < fps) return;
      r.idleKb = ProcessStatusKb("VmRSS");
      floodStart = e.time().realtimeSinceStartup();
      const char go = 'g';
      if (write(report, &go, 1) != 1) _exit(1);
      return;
    }
    r.longestFrame = std::max(r.longestFrame, e.time().unscaledDeltaTime());
    if (Global(L, "count") >= frames) e.Quit();
  });
  engine->Run(std::nullopt, 600.0);
  r.peakKb = ProcessStatusKb("VmHWM");
  r.seconds = engine->time().realtimeSinceStartup() - floodStart;
  r.delivered = static_cast<long>(Global(L, "count"));
  r.outOfOrder = static_cast<long>(Global(L, "bad"));
  r.limit = g->session().receiveQueueLimit();
  r.peakQueued = g->session().PeakQueuedBytes();
  if (write(report, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
  _exit(0);
}

bool ReadAll(int fd, void* into, size_t size) {
  auto* p = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Forks a client, floods it once it idles, and returns what it measured.
std::optional<Result> Measure(uint32_t frames, int fps, const std::optional<std::string>& limit) {
  corvid::test::FloodServer server;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    RunClient(server.port(), frames, fps, limit, pipeFds[1]);
  }
  close(pipeFds[1]);
  std::optional<Result> result;
  char go = 0;
  if (server.Accept() && ReadAll(pipeFds[0], &go, 1)) {
    server.Flood(2, 2, frames, kBody);
    if (Result r; ReadAll(pipeFds[0], &r, sizeof r)) result = r;
    server.Join();
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

void Print(const char* name, const std::optional<Result>& r, uint32_t frames) {
  if (!r) {
    std::printf("  %-34s  the client failed\n", name);
    return;
  }
  std::printf("  %-34s %9.1f MiB %11.2f s %9.1f MiB %7ld/%u%s %8.1f s\n", name, (r->peakKb - r->idleKb) / 1024.0,
              r->longestFrame, r->peakQueued / 1048576.0, r->delivered, frames, r->outOfOrder ? " (out of order!)" : "",
              r->seconds);
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t frames = 3000;
  int fps = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = static_cast<uint32_t>(std::atol(argv[i + 1]));
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atoi(argv[i + 1]);
  }
  const auto bounded = Measure(frames, fps, std::nullopt);
  const auto unbounded = Measure(frames, fps, std::to_string(std::numeric_limits<int64_t>::max() / 2));

  std::printf("receive flood: %u frames of %zu body bytes (%.0f MiB), HandleData about 2 ms a frame, real clock at %d fps,\n"
              "each client in a process of its own\n\n",
              frames, kBody, frames * (kBody + 13) / 1048576.0, fps);
  std::printf("  %-34s %13s %13s %13s %10s %10s\n", "client", "peak RSS", "longest", "peak queued", "delivered",
              "flood");
  std::printf("  %-34s %13s %13s %13s %10s %10s\n", "", "above idle", "frame", "", "in order", "took");
  const std::string name = "ReceiveQueueLimit " + std::to_string(bounded ? bounded->limit >> 20 : 0) + " MiB (default)";
  Print(name.c_str(), bounded, frames);
  Print("baseline: no limit reached (before)", unbounded, frames);
  if (bounded) {
    const double mib = (bounded->peakKb - bounded->idleKb) / 1024.0;
    std::printf("\n");
    PrintFigure("receive flood, default limit: peak RSS above idle", mib,
                "MiB", "under " + std::to_string(static_cast<int>(kGoalMib)) + " MiB");
    if (unbounded && unbounded->peakKb > unbounded->idleKb)
      PrintFigure("receive flood: peak RSS, default limit / no limit", mib / ((unbounded->peakKb - unbounded->idleKb) / 1024.0), "x");
  }
  return bounded && unbounded ? 0 : 1;
}
