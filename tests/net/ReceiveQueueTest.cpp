#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "tests/net/ConnectionFixture.h"
#include "tests/support/FloodServer.h"

namespace corvid::test {
namespace {

// What one chunk can add to the queue at most: itself and the unfinished frame waiting in front of it.
constexpr size_t kChunkCompletes = NetSession::MAX_SIZE + DataAnalyzer::MaxFrameSize;
constexpr uint32_t kFloodFrames = 800;
constexpr size_t kFloodBody = 60000;  // 48 MB in all: far more than loopback buffers hold

// Sets a connection's ReceiveQueueLimit as `--set Type.ReceiveQueueLimit=N` does, and puts the default
// back for the tests after.
struct QueueLimitSetting {
  std::string type;
  QueueLimitSetting(std::string t, const std::string& bytes) : type(std::move(t)) {
    kiln::ComponentRegistry::Instance().SetFieldOverride(type, "ReceiveQueueLimit", bytes);
  }
  ~QueueLimitSetting() {
    kiln::ComponentRegistry::Instance().SetFieldOverride(type, "ReceiveQueueLimit",
                                                         static_cast<double>(NetSession::kDefaultReceiveQueueLimit));
  }
};

class ReceiveQueueTest : public ConnectionTest {
 protected:
  NetSession& g() { return NetGServer::Instance()->session(); }
  bool Recorded(const std::string& call) { return Calls().find(call) != std::string::npos; }

  // The hall connection to `flood`, connected and accepted; nothing is read yet.
  void ConnectHall(FloodServer& flood) {
    Corvid::AppConst::GSocketAddress = "127.0.0.1";
    Corvid::AppConst::GSocketPort = flood.port();
    Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
    ASSERT_TRUE(flood.Accept()) << log.Dump();
    ASSERT_TRUE(WaitFor([&] { return g().Connected(); }));
  }
  // A HandleData that spends about a millisecond a frame and counts the flood's frames in order.
  void SlowCountingHandler() {
    Lua(R"(count, bad = 0, 0
      NetGServer.HandleData = function(main, sub, noBody, buf)
        local t = os.clock()
        while os.clock() - t < 0.001 do end
        if main ~= 2 then record(main .. '/' .. sub) return end
        if buf:ReadInt32() ~= count then bad = bad + 1 end
        count = count + 1
      end)");
  }
};

TEST_F(ReceiveQueueTest, TheLimitIsASettingOfEachConnection) {
  const QueueLimitSetting settings[] = {{"NetGServer", "1000"}, {"NetZServer", "2000"}, {"NetFServer", "0"}};
  EXPECT_EQ(NetGServer::Instance()->session().receiveQueueLimit(), 1000u);
  EXPECT_EQ(NetZServer::Instance()->session().receiveQueueLimit(), 2000u);
  EXPECT_EQ(NetFServer::Instance()->session().receiveQueueLimit(), 0u);
}

// A size field beyond what 16 bits carry breaks the stream as one below 9 does, whatever follows it; the
// largest frame a sender can fill still arrives.
TEST_F(ReceiveQueueTest, SizeFieldsAboveTheLargestFrameBreakTheStream) {
  struct Case {
    std::string module;
    uint32_t size;
    std::string error;  // empty: the frame is delivered
  };
  const Case cases[] = {
      {"NetGServer", 0x7fffffff, "NetGServer  ReceiveCallback:"},
      {"NetGServer", 65536, "NetGServer  ReceiveCallback:"},
      {"NetZServer", 0x7fffffff, "NetZServer   ReceiveCallback:"},
      {"NetFServer", 65536, "NetFServer   ReceiveCallback:"},
      {"NetGServer", 65535, ""},
  };
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + std::to_string(c.size));
    log.Clear();
    Lua("calls = {}");
    const size_t before = server->Received().size();
    Lua(c.module + ".Instance:ConnectAndSend(1, 1, message(1))");
    ASSERT_TRUE(server->WaitForFrames(before + 1, std::chrono::seconds(10))) << log.Dump();
    if (c.error.empty()) {
      server->SendFrame(4, 4, std::vector<uint8_t>(c.size - 13, 5));
      ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; })) << log.Dump();
      EXPECT_EQ(Calls(), c.module + ":4/4/false/" + std::to_string(c.size - 13));
      continue;
    }
    std::vector<uint8_t> stream = {0, 0, 0, 0, 0, static_cast<uint8_t>(c.size), static_cast<uint8_t>(c.size >> 8),
                                   static_cast<uint8_t>(c.size >> 16), static_cast<uint8_t>(c.size >> 24)};
    stream.resize(64 * 1024, 0xEE);
    server->SendRaw(stream);
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(kiln::LogLevel::Error, c.error); })) << log.Dump();
    EXPECT_EQ(log.Count("continue receive message!"), 0u);
    if (c.module == "NetGServer") {
      ASSERT_TRUE(FramesUntil([&] { return Recorded("NetGServer:ConnectReset"); })) << Calls();
      EXPECT_FALSE(NetGServer::Instance()->Connected());
    }
    Lua(c.module + ".Instance:CloseServerSocket()");
    server->CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return server->OpenConnections() == 0; }));
  }
}

// A friend server whose stream broke is not read any further: its bytes would only pile up behind the
// broken size field. The server feels it at once.
TEST_F(ReceiveQueueTest, TheFriendConnectionStopsReadingABrokenStream) {
  FloodServer flood;
  Corvid::AppConst::FSocketAddress = "127.0.0.1";
  Corvid::AppConst::FSocketPort = flood.port();
  Lua("NetFServer.Instance:ConnectAndSend(1, 1, message(1))");
  ASSERT_TRUE(flood.Accept());
  const std::vector<uint8_t> broken = {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f};
  ASSERT_TRUE(flood.Send(broken));
  flood.Flood(2, 2, kFloodFrames, kFloodBody);
  ASSERT_TRUE(WaitFor([&] { return flood.stalls() > 0 || flood.done(); }));
  EXPECT_GT(flood.stalls(), 0) << "the server sent " << flood.sent() << " of " << flood.total() << " bytes unhindered";
  EXPECT_LT(flood.sent(), flood.total());
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "NetFServer   ReceiveCallback:"), 1u);
  EXPECT_TRUE(NetFServer::Instance()->Connected()) << "the friend connection stays open";
}

// The server floods while the scripts are slow: reading pauses at the limit (the server's sends block),
// resumes as the frames are handed over, and every frame arrives once, in order.
TEST_F(ReceiveQueueTest, AFloodAgainstASlowHandlerStaysWithinTheLimit) {
  constexpr size_t kLimit = 1 << 20;
  const QueueLimitSetting setting("NetGServer", std::to_string(kLimit));
  SlowCountingHandler();
  FloodServer flood;
  ConnectHall(flood);
  flood.Flood(2, 2, kFloodFrames, kFloodBody);

  // No frame runs yet: nothing is handed over, so the queue fills to the limit and reading stops.
  ASSERT_TRUE(WaitFor([&] { return flood.stalls() > 0 || flood.done(); }));
  EXPECT_GT(flood.stalls(), 0) << "the server sent " << flood.sent() << " of " << flood.total() << " bytes unhindered";
  EXPECT_FALSE(flood.done());
  EXPECT_TRUE(g().ReceivePaused());
  EXPECT_GT(g().QueuedBytes(), kLimit);
  EXPECT_LE(g().QueuedBytes(), kLimit + kChunkCompletes);

  ASSERT_TRUE(FramesUntil([&] { return host.Run("return count") == "ok:" + std::to_string(kFloodFrames); }))
      << host.Run("return count") << " frames; the server sent " << flood.sent() << " of " << flood.total();
  EXPECT_EQ(host.Run("return bad"), "ok:0");
  EXPECT_EQ(Calls(), "");
  flood.Join();
  EXPECT_EQ(flood.error(), 0);
  EXPECT_EQ(flood.sent(), flood.total());
  EXPECT_LE(g().PeakQueuedBytes(), kLimit + kChunkCompletes);
  EXPECT_EQ(g().QueuedBytes(), 0u);
  EXPECT_FALSE(g().ReceivePaused());
}

// Closing, or opening a new connection, while reading is paused: the old socket is not read again and
// none of its frames reach the scripts; the new connection's frames do.
TEST_F(ReceiveQueueTest, APausedConnectionThatIsReplacedStaysSilent) {
  for (const bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst ? "closed, then connected" : "connected over it");
    Lua("calls = {}");
    const QueueLimitSetting setting("NetGServer", "262144");
    SlowCountingHandler();
    FloodServer flood;
    ConnectHall(flood);
    flood.Flood(2, 2, kFloodFrames, kFloodBody);
    ASSERT_TRUE(WaitFor([&] { return g().ReceivePaused(); }));

    if (closeFirst) {
      Lua("NetGServer.Instance:CloseServerSocket()");
      EXPECT_FALSE(g().ReceivePaused());
      EXPECT_EQ(g().QueuedBytes(), 0u);
    }
    Lua("NetGServer.Instance:ConnectAndSend(1, 1, message(2))");
    ASSERT_TRUE(flood.Accept());
    ASSERT_TRUE(flood.Send(FloodServer::Frame(7, 7, 0, 4)));
    ASSERT_TRUE(FramesUntil([&] { return Recorded("7/7"); })) << log.Dump();
    EXPECT_EQ(Calls(), "7/7");
    EXPECT_EQ(host.Run("return count"), "ok:0");
    // The old socket was closed, not read on: the flood ends with the connection's failure.
    ASSERT_TRUE(WaitFor([&] { return flood.done(); }));
    EXPECT_NE(flood.error(), 0);
    Lua("NetGServer.Instance:CloseServerSocket()");
  }
}

}  // namespace
}  // namespace corvid::test
