// The hall connection on loopback, as a user runs it: NetGServer with a Lua "HandleData" in the engine's
// real frame loop (RunFrame, with the engine's own pacing), against a plain asio client talking to
// the same development game server in the same process.
//
//   round trip: a request and its reply, the next request sent from the handler of the reply, so that
//               each round trip is the time from one reply to the next. Once with frames back to back
//               (no frame rate), once at the app's frame rate, where the shell is held to the plain round
//               trip plus one frame period.
//   flood:      a burst of 20 000 frames of 64 body bytes, from the request to the last frame handled.
//
// The plain client runs on one thread, the caller's, and polls its socket without sleeping. NetGServer runs
// on the frame thread, and the process's network thread completes its socket operations: the figures
// include the hand-off between them.
//
//   bench_connection [--round-trips N] [--runs N] [--fps N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "app/AppFacade.h"
#include "app/ShellRegistration.h"
#include "base/AppConst.h"
#include "base/ManagerName.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "net/DataAnalyzer.h"
#include "net/NetGServer.h"
#include "script/LuaManager.h"
#include "tools/gameserver/GameServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Corvid::Tools::GameRule;

constexpr int kFloodFrames = 20000;
constexpr size_t kFloodBody = 64;
constexpr int kTurn = 250;  // round trips of one side before the other takes its turn

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The gaps between consecutive time stamps.
std::vector<double> Gaps(const std::vector<Clock::time_point>& stamps) {
  std::vector<double> gaps;
  for (size_t i = 1; i < stamps.size(); ++i) gaps.push_back(Seconds(stamps[i] - stamps[i - 1]));
  return gaps;
}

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

// Main 1/1 is answered with one small frame, main 1/2 with the flood.
Corvid::Tools::GameRules Rules() {
  GameRule echo{.main = 1, .sub = 1, .reply = {{.main = 2, .sub = 1, .echo = true}}};
  GameRule flood{.main = 1, .sub = 2, .reply = {{.main = 2, .sub = 2, .body = std::vector<uint8_t>(kFloodBody, 7)}},
                 .repeat = kFloodFrames};
  return {.rules = {echo, flood}};
}

// Stamps of the shell's script side: the handler calls stamp() for every reply it handles.
std::vector<Clock::time_point> g_stamps;

int Stamp(lua_State*) {
  g_stamps.push_back(Clock::now());
  return 0;
}

struct Shell {
  std::unique_ptr<kiln::Engine> engine;
  Corvid::LuaManager* manager = nullptr;

  Shell(uint16_t port, int fps) {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    engine = std::make_unique<kiln::Engine>(kiln::EngineOptions{.clock = kiln::ClockKind::Real, .targetFrameRate = fps});
    Corvid::RegisterShell();
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, manager);
    Corvid::AppConst::GSocketAddress = "127.0.0.1";
    Corvid::AppConst::GSocketPort = port;
    lua_State* L = manager->state()->L();
    lua_pushcfunction(L, Stamp);
    lua_setglobal(L, "stamp");
    Run(R"(
      replies, flood, asks, floodEnd = 0, 0, 0, 0
      function ask(sub) local b = Corvid.ByteBuffer.New() b:WriteInt32(1) NetGServer.Instance:SendMessage(1, sub, b) end
      function NetGServer.HandleData(main, sub, noBody, buf)
        if sub == 1 then
          replies = replies + 1
          stamp()
          if asks > 0 then asks = asks - 1 ask(1) end
        else
          flood = flood + 1
          if flood == floodEnd then stamp() end
        end
      end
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
  void Run(const std::string& code) {
    lua_State* L = manager->state()->L();
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
  }

  // Each round trip's time at the given frame rate (0: frames back to back), as the handler saw it.
  std::vector<double> RoundTrips(int fps, int count) {
    engine->time().SetTargetFrameRate(fps);
    g_stamps.clear();
    const double target = Number("replies") + count + 1;
    Run("asks = " + std::to_string(count) + " ask(1)");
    const auto frames = engine->time().frameCount();
    const Clock::time_point start = Clock::now();
    // What Engine::Run does frame by frame; Run itself would end only with a quit, which closes the socket.
    while (Number("replies") < target) engine->RunFrame();
    framePeriod = Seconds(Clock::now() - start) / static_cast<double>(engine->time().frameCount() - frames);
    return Gaps(g_stamps);
  }
  double framePeriod = 0;  // the mean of the last RoundTrips

  // Seconds from the request to the flood's last frame handled, frames back to back; with a watch, the
  // resident memory is sampled every frame.
  double Flood(RssWatch* watch = nullptr) {
    engine->time().SetTargetFrameRate(0);
    g_stamps.clear();
    const double target = Number("flood") + kFloodFrames;
    Run("floodEnd = " + std::to_string(static_cast<long>(target)));
    const Clock::time_point start = Clock::now();
    Run("ask(2)");
    while (Number("flood") < target) {
      engine->RunFrame();
      if (watch) watch->Sample();
    }
    return Seconds(g_stamps.back() - start);
  }
};

struct Plain {
  asio::io_context context;
  asio::ip::tcp::socket socket{context};
  explicit Plain(uint16_t port) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    socket.set_option(asio::ip::tcp::no_delay(true));
    socket.non_blocking(true);
  }
  // Polls until bytes arrive: a thread that slept in the read would add its own wake-up to every round
  // trip, which a frame loop running frames back to back never pays.
  size_t ReadSome() {
    std::error_code ec;
    for (;;) {
      const size_t n = socket.read_some(asio::buffer(m_buffer.data() + m_held, m_buffer.size() - m_held), ec);
      if (ec != asio::error::would_block) {
        if (ec) throw std::system_error(ec);
        return n;
      }
    }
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
      if (done < count) m_held += ReadSome();
      if (watch) watch->Sample();
    }
  }
  std::vector<double> RoundTrips(int count) {
    std::vector<Clock::time_point> stamps{Clock::now()};
    for (int i = 0; i < count; ++i) {
      Ask(1);
      ReadFrames(1);
      stamps.push_back(Clock::now());
    }
    return Gaps(stamps);
  }
  double Flood(RssWatch* watch = nullptr) {
    const Clock::time_point start = Clock::now();
    Ask(2);
    ReadFrames(kFloodFrames, watch);
    return Seconds(Clock::now() - start);
  }

 private:
  std::vector<uint8_t> m_buffer = std::vector<uint8_t>(2 * 16384);
  size_t m_held = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int roundTrips = 5000, runs = 21, fps = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--round-trips") == 0) roundTrips = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atoi(argv[i + 1]);
  }
  Corvid::Tools::GameServer server(Rules());
  server.SetLog({});
  std::string error;
  if (!server.Start("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "game server: %s\n", error.c_str());
    return 1;
  }
  Plain plain(server.port());
  Shell shell(server.port(), fps);

  // Warm both sides up before anything is timed.
  (void)plain.RoundTrips(200);
  (void)shell.RoundTrips(0, 200);

  // In turns, so that a change in the machine's load meets both alike.
  std::vector<double> plainTrips, shellTrips;
  for (int done = 0; done < roundTrips; done += kTurn) {
    const std::vector<double> p = plain.RoundTrips(kTurn), s = shell.RoundTrips(0, kTurn);
    plainTrips.insert(plainTrips.end(), p.begin(), p.end());
    shellTrips.insert(shellTrips.end(), s.begin(), s.end());
  }
  const double plainTrip = Median(plainTrips);
  const double shellTrip = Median(shellTrips);
  // Two seconds of round trips at the frame rate.
  const double pacedTrip = Median(shell.RoundTrips(fps, 2 * fps));
  const double pacedFrame = shell.framePeriod;
  const double period = 1.0 / fps;

  // Timed without sampling the memory (reading /proc costs about as much as the plain client's whole flood),
  // then once more each to watch the memory.
  std::vector<double> plainFlood, shellFlood;
  for (int i = 0; i < runs; ++i) {
    plainFlood.push_back(plain.Flood());
    shellFlood.push_back(shell.Flood());
  }
  RssWatch plainWatch, shellWatch;
  plain.Flood(&plainWatch);
  shell.Flood(&shellWatch);

  std::printf("hall connection on loopback, medians: the plain client on one thread; NetGServer on the frame thread\n"
              "with the network thread completing its socket operations\n");
  std::printf("(the plain client polls its socket without sleeping, as the frame loop polls with frames back to back)\n\n");
  std::printf("  round trip, plain asio client                %10.1f us\n", plainTrip * 1e6);
  std::printf("  round trip, NetGServer, frames back to back  %10.1f us\n", shellTrip * 1e6);
  std::printf("  round trip, NetGServer at %3d fps            %10.1f us (one frame period: %.1f us; the frames ran\n"
              "                                                            %.1f us apart on average)\n",
              fps, pacedTrip * 1e6, period * 1e6, pacedFrame * 1e6);
  std::printf("  flood of %d x %zu B, plain asio client     %10.2f ms\n", kFloodFrames, kFloodBody, Median(plainFlood) * 1e3);
  std::printf("  flood of %d x %zu B, NetGServer            %10.2f ms\n", kFloodFrames, kFloodBody, Median(shellFlood) * 1e3);
  std::printf("  flood, resident memory above the level before it (client and server in one process):\n"
              "    at most %.1f MiB with the plain client, %.1f MiB with NetGServer\n\n",
              plainWatch.most, shellWatch.most);

  PrintFigure("round trip, frames back to back / plain client", shellTrip / plainTrip, "x", AtMost(1.5));
  PrintFigure("round trip at " + std::to_string(fps) + " fps / (plain client + one frame period)",
              pacedTrip / (plainTrip + period), "x", AtMost(1.0));
  PrintFigure("flood of 20000 x 64 B into HandleData / plain client", Median(shellFlood) / Median(plainFlood), "x",
              AtMost(3));
  return 0;
}
