// The hall connection on loopback: a request and its reply through NetGServer and a Lua "HandleData",
// against a plain blocking asio client talking to the same server; and frames per second from a server
// that sends as fast as it can, against the same asio client only cutting the stream into frames.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AppConst.h"
#include "app/AppFacade.h"
#include "app/ManagerName.h"
#include "app/ShellComponents.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "net/DataAnalyzer.h"
#include "net/NetGServer.h"
#include "script/LuaManager.h"
#include "tools/gameserver/GameServer.h"

namespace {

using Corvid::Tools::GameRule;

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr int kBurstFrames = 20000;
constexpr size_t kBurstBody = 64;

// Resident memory now, in MiB.
double RssMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The most resident memory seen above the level at the start.
struct RssWatch {
  double start = RssMb();
  double most = 0;
  void Sample() { most = std::max(most, RssMb() - start); }
};

// Main 1/1 is answered with one small frame, main 1/2 with a burst.
Corvid::Tools::GameRules Rules() {
  GameRule echo{.main = 1, .sub = 1, .reply = {{.main = 2, .sub = 1, .echo = true}}};
  GameRule burst{.main = 1, .sub = 2, .reply = {{.main = 2, .sub = 2, .body = std::vector<uint8_t>(kBurstBody, 7)}}, .repeat = kBurstFrames};
  return {.rules = {echo, burst}};
}

struct Shell {
  std::unique_ptr<kiln::Engine> engine;
  Corvid::LuaManager* manager = nullptr;

  explicit Shell(uint16_t port) {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    engine = std::make_unique<kiln::Engine>(kiln::EngineOptions{.clock = kiln::ClockKind::Virtual});
    Corvid::RegisterShellComponents();
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, manager);
    Corvid::AppConst::GSocketAddress = "127.0.0.1";
    Corvid::AppConst::GSocketPort = port;
    Run(R"(
      replies, burst = 0, 0
      function NetGServer.HandleData(main, sub, noBody, buf)
        if sub == 1 then replies = replies + 1 else burst = burst + 1 end
      end
      function ask(sub) local b = Corvid.ByteBuffer.New() b:WriteInt32(1) NetGServer.Instance:SendMessage(1, sub, b) end
      ask(1))");
    while (Number("replies") < 1) engine->RunFrame();
  }
  double Number(const char* global) {
    lua_State* L = manager->state()->L();
    lua_getglobal(L, global);
    const double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
  }
  void Ask(int sub) { Run("ask(" + std::to_string(sub) + ")"); }
  void Run(const std::string& code) {
    lua_State* L = manager->state()->L();
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
  }
};

struct Plain {
  asio::io_context context;
  asio::ip::tcp::socket socket{context};
  explicit Plain(uint16_t port) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    socket.set_option(asio::ip::tcp::no_delay(true));
  }
  void Ask(uint16_t sub) {
    std::vector<uint8_t> frame = DataAnalyzer::PlainFrame(1, sub, std::vector<uint8_t>{1, 0, 0, 0});
    (void)DataAnalyzer::MapInPlace(frame, false);
    asio::write(socket, asio::buffer(frame));
  }
  // Reads `count` frames in chunks of up to 16 KiB, as the shell does, cutting them by their size fields
  // and checking each in place.
  void ReadFrames(int count, RssWatch* watch = nullptr) {
    for (int done = 0; done < count;) {
      size_t at = 0;
      while (done < count && m_held - at >= 9) {
        const uint8_t* info = m_buffer.data() + at;
        const uint32_t size = info[5] | info[6] << 8 | info[7] << 16 | uint32_t{info[8]} << 24;
        if (m_held - at < size) break;
        benchmark::DoNotOptimize(DataAnalyzer::UnmapInPlace(std::span(m_buffer.data() + at, size)));
        at += size;
        ++done;
      }
      std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(at), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_held),
                m_buffer.begin());
      m_held -= at;
      if (done < count) m_held += socket.read_some(asio::buffer(m_buffer.data() + m_held, m_buffer.size() - m_held));
      if (watch) watch->Sample();
    }
  }

 private:
  std::vector<uint8_t> m_buffer = std::vector<uint8_t>(2 * 16384);
  size_t m_held = 0;
};

Corvid::Tools::GameServer& Server() {
  static Corvid::Tools::GameServer server(Rules());
  static bool started = [] {
    server.SetLog({});
    std::string error;
    if (!server.Start("127.0.0.1", 0, error)) std::fprintf(stderr, "game server: %s\n", error.c_str());
    return true;
  }();
  (void)started;
  return server;
}

Shell& TheShell() {
  static Shell shell(Server().port());
  return shell;
}
Plain& ThePlain() {
  static Plain plain(Server().port());
  return plain;
}

double g_plainGrowth = 0, g_shellGrowth = 0;

void BM_PlainAsioRoundTrip(benchmark::State& state) {
  Plain& plain = ThePlain();
  for (auto _ : state) {
    plain.Ask(1);
    plain.ReadFrames(1);
  }
}

void BM_NetGServerRoundTrip(benchmark::State& state) {
  Shell& shell = TheShell();
  for (auto _ : state) {
    const double before = shell.Number("replies");
    shell.Ask(1);
    while (shell.Number("replies") == before) shell.engine->RunFrame();
  }
}

void BM_PlainAsioBurst(benchmark::State& state) {
  Plain& plain = ThePlain();
  RssWatch watch;
  for (auto _ : state) {
    plain.Ask(2);
    plain.ReadFrames(kBurstFrames, &watch);
  }
  state.SetItemsProcessed(state.iterations() * kBurstFrames);
  g_plainGrowth = std::max(g_plainGrowth, watch.most);
}

void BM_NetGServerBurst(benchmark::State& state) {
  Shell& shell = TheShell();
  RssWatch watch;
  for (auto _ : state) {
    const double target = shell.Number("burst") + kBurstFrames;
    shell.Ask(2);
    while (shell.Number("burst") < target) {
      shell.engine->RunFrame();
      watch.Sample();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurstFrames);
  g_shellGrowth = std::max(g_shellGrowth, watch.most);
}

BENCHMARK(BM_PlainAsioRoundTrip)->UseRealTime();
BENCHMARK(BM_NetGServerRoundTrip)->UseRealTime();
BENCHMARK(BM_PlainAsioBurst)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetGServerBurst)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  reporter.PrintRatios("BM_PlainAsioRoundTrip", {}, {"BM_NetGServerRoundTrip"});
  reporter.PrintRatios("BM_PlainAsioBurst", {}, {"BM_NetGServerBurst"});
  std::printf("\nburst of %d frames of %zu body bytes, resident memory above the level before it (client and server\n"
              "in one process): at most %.1f MiB with the plain client, %.1f MiB with NetGServer; process peak %.1f MiB\n",
              kBurstFrames, kBurstBody, g_plainGrowth, g_shellGrowth, PeakRssMb());
  benchmark::Shutdown();
  return 0;
}
