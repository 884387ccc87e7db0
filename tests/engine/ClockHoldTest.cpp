#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/WebRequest.h"
#include "engine/net/TcpSocket.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/HeldHttpReply.h"
#include "tests/support/TestSocket.h"
#include "tests/support/WaitFor.h"

namespace kiln::test {
namespace {

using corvid::test::Cue;
using corvid::test::HeldHttpReply;
using corvid::test::WaitFor;

// Work begun between two frames, with what tells that it has ended.
using StartWork = std::function<std::function<bool()>(Cue& cue, TempDir& dir)>;

struct HeldWork {
  const char* name;
  StartWork start;
};

// Whatever kind it is, work begun in one frame has ended when the next one begins; the work only ends after
// a grace time unless a frame that began too early gives it the cue.
TEST(ClockHold, WorkBegunInAFrameHoldsTheNextUntilItEnds) {
  const HeldWork cases[] = {
      {"web request",
       [](Cue& cue, TempDir&) {
         auto server = std::make_shared<HeldHttpReply>("held body", cue);
         auto request = WebRequest::Get(server->Url());
         return std::function<bool()>([server, request] { return request->isDone() && request->text() == "held body"; });
       }},
      {"download into a file",
       [](Cue& cue, TempDir& dir) {
         auto server = std::make_shared<HeldHttpReply>("file body", cue);
         auto request = WebRequest::Download(server->Url(), dir / "out/file.bin");
         return std::function<bool()>([server, request] { return request->isDone() && request->error().empty(); });
       }},
      {"connect",
       [](Cue& cue, TempDir&) {
         int port = 0;
         const int listener = corvid::test::ListenLoopback(port);
         auto socket = net::TcpSocket::Create(net::AddressFamily::InterNetwork);
         auto handled = std::make_shared<std::atomic<bool>>(false);
         // The completion is where a connection hands its news to the frame thread: it counts as the connect.
         socket->BeginConnect("127.0.0.1", static_cast<uint16_t>(port), [&cue, handled](std::error_code) {
           cue.Await();
           *handled = true;
         });
         return std::function<bool()>([socket, handled, listener] {
           const bool done = *handled;
           ::close(listener);
           return done;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Cue cue;
    std::function<bool()> ended;
    {
      Engine engine(VirtualClock(30));
      engine.RunFrame();
      ended = c.start(cue, dir);
      std::optional<bool> endedAtStart;
      engine.SetFrameHook([&](Engine&) {
        if (!endedAtStart) endedAtStart = ended();
        cue.Give();
      });
      engine.RunFrame();
      ASSERT_TRUE(endedAtStart.has_value());
      EXPECT_TRUE(*endedAtStart) << "the frame began while the work was still outstanding";
      EXPECT_EQ(engine.clockHolds(), 0u);
    }
    ended = {};
  }
}

// A request nobody answers holds the clock only up to the limit; then the frame goes on, the warning names
// the request once, and later frames do not wait for it again.
TEST(ClockHold, WorkPastTheLimitLetsTheFrameGoOnWithAWarning) {
  LogCapture log;
  int port = 0;
  const int silent = corvid::test::ListenLoopback(port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/never";
  {
    EngineOptions options = VirtualClock(30);
    options.clockHoldLimit = std::chrono::milliseconds(50);
    Engine engine(options);
    engine.RunFrame();
    auto request = WebRequest::Get(url);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(engine.time().frameCount(), 4);
    EXPECT_EQ(log.Count(LogLevel::Warning, "virtual clock: frame 2 goes on without waiting any longer for web request " +
                                               url + " (over 0.05 s)"),
              1u)
        << log.Dump();
    EXPECT_EQ(log.Count(LogLevel::Warning, "virtual clock:"), 1u) << log.Dump();
    request->Abort();
  }
  ::close(silent);
}

// A connection that waits for the server to say something is not work the app waits for: frames go on.
TEST(ClockHold, ASocketWaitingForDataDoesNotHold) {
  LogCapture log;
  int port = 0;
  const int listener = corvid::test::ListenLoopback(port);
  EngineOptions options = VirtualClock(30);
  options.clockHoldLimit = std::chrono::milliseconds(100);
  Engine engine(options);
  auto socket = net::TcpSocket::Create(net::AddressFamily::InterNetwork);
  std::atomic<bool> connected{false};
  socket->BeginConnect("127.0.0.1", static_cast<uint16_t>(port), [&](std::error_code ec) { connected = !ec; });
  engine.RunFrame();
  ASSERT_TRUE(connected);
  std::atomic<bool> received{false};
  socket->BeginReceive(64, [&](std::error_code, std::span<const uint8_t>) { received = true; });
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_EQ(engine.clockHolds(), 0u);
  EXPECT_EQ(log.Count(LogLevel::Warning, "virtual clock:"), 0u) << log.Dump();
  socket->Close();
  ASSERT_TRUE(WaitFor([&] { return received.load(); }));
  ::close(listener);
}

// The real clock keeps its pace: work takes no hold there. A hold that is dropped after its engine has gone
// is harmless.
TEST(ClockHold, OnlyTheVirtualClockIsHeldAndHoldsMayOutliveTheEngine) {
  int port = 0;
  const int silent = corvid::test::ListenLoopback(port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/never";
  {
    Engine engine;
    auto request = WebRequest::Get(url);
    EXPECT_EQ(engine.clockHolds(), 0u);
    request->Abort();
  }
  std::shared_ptr<WebRequest> outliving;
  {
    Engine engine(VirtualClock(30));
    outliving = WebRequest::Get(url);
    EXPECT_EQ(engine.clockHolds(), 1u);
    ClockHold own = engine.HoldClock("a test's own work");
    EXPECT_EQ(engine.clockHolds(), 2u);
    own.Release();
    EXPECT_EQ(engine.clockHolds(), 1u);
  }
  outliving.reset();  // aborts; its transfer thread drops the hold later
  EXPECT_FALSE(Engine::HoldCurrentClock("no engine")) << "work begun with no engine takes no hold";
  ::close(silent);
}

}  // namespace
}  // namespace kiln::test
