#include <atomic>
#include <string>

#include "net/NetFServer.h"
#include "net/NetZServer.h"
#include "tests/net/ConnectionFixture.h"

namespace corvid::test {
namespace {

class NetZServerTest : public ConnectionTest {
 protected:
  NetZServer& z() { return *NetZServer::Instance(); }
};

// Several frames written at once, as the first chunk of the connection.
std::vector<uint8_t> Chunk(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> out;
  for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// ConnectCompleted comes before the first message; one chunk is read per connection, and of it the
// frames with main 0 or sub 1 never reach the scripts.
TEST_F(NetZServerTest, ReadsTheFirstChunkOnlyAndDropsReservedCommands) {
  StartServer();
  std::atomic<int> sentBeforeConnected{-1};
  z().session().SetConnectCompleted([&](SocketEventArgs) { sentBeforeConnected = static_cast<int>(log.Count("send ====>")); });
  Lua("NetZServer.Instance:ConnectAndSend(1, 2, message(5))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10))) << log.Dump();
  EXPECT_EQ(sentBeforeConnected, 0);
  EXPECT_TRUE(log.Contains("ConnnectZServer! Address=>127.0.0.1 Port=>"));

  server->SendRaw(Chunk({Encoded(0, 5, {1}), Encoded(5, 1, {1}), Encoded(3, 3, {1, 2}), Encoded(0, 1), Encoded(4, 2)}));
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 2; })) << log.Dump();
  server->SendFrame(6, 6, std::vector<uint8_t>{1});
  VirtualSeconds(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  host.Frames(3);
  EXPECT_EQ(Calls(), "NetZServer:3/3/false/2 NetZServer:4/2/true/0");
  EXPECT_TRUE(z().Connected()) << "the zone connection stays open";
}

TEST_F(NetZServerTest, CloseShutsTheConnectionDown) {
  StartServer();
  Lua("NetZServer.Instance:ConnectAndSend(1, 2, message(5))");
  ASSERT_TRUE(FramesUntil([&] { return z().Connected(); }));
  Lua("NetZServer.Instance:CloseServerSocket()");
  EXPECT_TRUE(log.Contains("CloseZServerSocket......"));
  EXPECT_FALSE(z().Connected());
  EXPECT_TRUE(WaitFor([&] { return server->OpenConnections() == 0; }));
}

class NetFServerTest : public ConnectionTest {
 protected:
  NetFServer& f() { return *NetFServer::Instance(); }
  // Returns once the server has the validation packet and the first message.
  void ConnectAndLogIn() {
    const size_t before = server->Received().size();
    Lua("NetFServer.Instance:ConnectAndSend(1, 2, message(5))");
    ASSERT_TRUE(server->WaitForFrames(before + 2, std::chrono::seconds(10))) << log.Dump();
    Lua("NetFServer.Instance:LoginComplete()");
  }
};

// Every connect validates first: 143 bytes in first-packet form, then the pending message.
TEST_F(NetFServerTest, ValidatesBeforeTheFirstMessageOfEveryConnect) {
  StartServer();
  for (int round = 1; round <= 2; ++round) {
    Lua("NetFServer.Instance:ConnectAndSend(4, 5, message(" + std::to_string(round) + "))");
    ASSERT_TRUE(server->WaitForFrames(2 * round, std::chrono::seconds(10))) << log.Dump();
  }
  const auto frames = server->Received();
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 4; i += 2) {
    EXPECT_EQ(frames[i].connection, i / 2 + 1);
    EXPECT_EQ(frames[i].main, 0);
    EXPECT_EQ(frames[i].sub, 2);
    EXPECT_EQ(frames[i].wireSize, 143u);
    EXPECT_TRUE(frames[i].firstPacketForm);
    EXPECT_EQ(frames[i + 1].connection, i / 2 + 1);
    EXPECT_EQ(frames[i + 1].main, 4);
    EXPECT_EQ(frames[i + 1].sub, 5);
  }
  EXPECT_EQ(log.Count("FServer发送正版验证"), 2u);
  EXPECT_EQ(log.Count("CloseFServerSocket......"), 2u) << "every connect closes the previous socket first";
}

TEST_F(NetFServerTest, ReservedCommandsNeverReachTheScripts) {
  StartServer();
  ConnectAndLogIn();
  for (auto [main, sub] : {std::pair{0, 7}, {7, 1}, {0, 1}, {7, 7}}) server->SendFrame(static_cast<uint16_t>(main), static_cast<uint16_t>(sub));
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; }));
  VirtualSeconds(0.5);
  EXPECT_EQ(Calls(), "NetFServer:7/7/true/0");
}

// After the login, more than mHeartCheckTime without a frame closes and reports once; a frame about every
// 20 s keeps the connection.
TEST_F(NetFServerTest, HeartbeatSupervision) {
  StartServer();
  ConnectAndLogIn();
  for (int i = 0; i < 3; ++i) {
    // 19 s, then as long as the frame takes to arrive (frames run only once it had real time to).
    VirtualSeconds(19);
    server->SendFrame(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(FramesUntil([&] { return f().mCurHeartTime() < 1; })) << log.Dump();
  }
  EXPECT_TRUE(f().Connected());
  EXPECT_EQ(Calls(), "");

  VirtualSeconds(24);
  EXPECT_EQ(Calls(), "NetFServer:disconnect");
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "FServer 心跳超时检测断网"), 1u);
  EXPECT_FALSE(f().Connected());
  VirtualSeconds(30);
  EXPECT_EQ(Calls(), "NetFServer:disconnect");
}

// Loss is reported only while the socket is active (after the login, until IsActiveSocket is cleared).
TEST_F(NetFServerTest, ALostConnectionIsReportedOnlyWhileActive) {
  struct Case {
    const char* afterLogin;
    const char* calls;
    size_t lossLines;
  };
  const Case cases[] = {{"", "NetFServer:disconnect", 1}, {"NetFServer.Instance.IsActiveSocket = false", "", 0}};
  for (const Case& c : cases) {
    Lua("calls = {}");
    log.Clear();
    StartServer();
    ConnectAndLogIn();
    Lua(c.afterLogin);
    server->CloseConnections();
    ASSERT_TRUE(FramesUntil([&] { return !f().Connected(); })) << log.Dump();
    VirtualSeconds(30);
    EXPECT_EQ(Calls(), c.calls) << c.afterLogin;
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "F检测断网"), c.lossLines) << c.afterLogin;
  }
}

TEST_F(NetFServerTest, ADroppedConnectionBeforeTheLoginIsNotReported) {
  StartServer();
  Lua("NetFServer.Instance:ConnectAndSend(1, 2, message(5))");
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  server->CloseConnections();
  ASSERT_TRUE(FramesUntil([&] { return !f().Connected(); }));
  VirtualSeconds(30);
  EXPECT_EQ(Calls(), "");
}

// A stream that cannot be cut is only logged: the connection stays and its receive goes on.
TEST_F(NetFServerTest, AReceiveFailureKeepsTheConnection) {
  StartServer();
  ConnectAndLogIn();
  server->SendRaw(std::vector<uint8_t>{0, 0, 0, 0, 0, 3, 0, 0, 0, 1});
  ASSERT_TRUE(FramesUntil([&] { return log.Contains(kiln::LogLevel::Error, "NetFServer   ReceiveCallback:"); }));
  VirtualSeconds(1);
  EXPECT_TRUE(f().Connected());
  EXPECT_EQ(Calls(), "");
}

// SendMessage sends the buffer's bytes and leaves the buffer open.
TEST_F(NetFServerTest, SendMessageKeepsTheBufferOpen) {
  StartServer();
  ConnectAndLogIn();
  Lua("keep = message(9) NetFServer.Instance:SendMessage(8, 8, keep)");
  ASSERT_TRUE(server->WaitForFrames(3, std::chrono::seconds(10)));
  EXPECT_EQ(server->Received().at(2).body, (std::vector<uint8_t>{9, 0, 0, 0}));
  EXPECT_EQ(host.Run("return keep:getLength()"), "ok:4");
}

}  // namespace
}  // namespace corvid::test
