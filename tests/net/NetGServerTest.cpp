#include <atomic>
#include <string>

#include "engine/ComponentRegistry.h"
#include "net/NetGServer.h"
#include "tests/net/ConnectionFixture.h"

namespace corvid::test {
namespace {

using Corvid::Tools::GameRule;
using Corvid::Tools::GameRules;

class NetGServerTest : public ConnectionTest {
 protected:
  NetGServer& g() { return *NetGServer::Instance(); }
  bool Recorded(const std::string& call) { return Calls().find(call) != std::string::npos; }
};

// The first message waits for the connection and goes out before ConnectCompleted; script subscribers of
// both events run on the frame thread.
TEST_F(NetGServerTest, SendMessageConnectsThenSendsTheMessageBeforeConnectCompleted) {
  StartServer();
  std::atomic<int> sentBeforeConnected{-1};
  Lua(R"(NetGServer.Instance.SendMessageCompleted = function(e) record('sent:' .. #e.Data) end)");
  g().session().SetConnectCompleted([&](SocketEventArgs e) {
    sentBeforeConnected = static_cast<int>(log.Count("send ====> mainId:1 assistantID:2 mainMsg.Length:17"));
    EXPECT_TRUE(e.Data.empty());
  });
  Lua("NetGServer.Instance:SendMessage(1, 2, message(7))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10))) << log.Dump();
  const auto frame = server->Received().at(0);
  EXPECT_EQ(frame.main, 1);
  EXPECT_EQ(frame.sub, 2);
  EXPECT_EQ(frame.body, (std::vector<uint8_t>{7, 0, 0, 0}));
  EXPECT_FALSE(frame.firstPacketForm);
  ASSERT_TRUE(FramesUntil([&] { return Recorded("sent:17") && sentBeforeConnected >= 0; })) << Calls();
  EXPECT_EQ(sentBeforeConnected, 1);
  EXPECT_TRUE(g().Connected());
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Info, "ConnnectGServer! Address=>127.0.0.1 Port=>"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Info, "OnConnectCallBack Connect=>True"));

  // Connected now: the next message goes straight out.
  Lua("NetGServer.Instance:SendMessage(3, 4, message(8))");
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  EXPECT_EQ(server->Received().at(1).connection, 1);
}

TEST_F(NetGServerTest, ScriptSubscriberOfConnectCompletedRunsOnTheFrameThread) {
  StartServer();
  Lua(R"(NetGServer.Instance.ConnectCompleted = function(e) record('connected:' .. #e.Data) end)");
  Lua("NetGServer.Instance:ConnectAndSend(1, 1, message(1))");
  ASSERT_TRUE(FramesUntil([&] { return Recorded("connected:0"); })) << log.Dump();
}

// Every frame reaches HandleData except the heartbeat, which is only logged; a header-only frame comes
// with the no-body flag and an empty buffer.
TEST_F(NetGServerTest, HeartbeatIsLoggedWhileOtherFramesReachTheScripts) {
  StartServer();
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10)));
  server->SendFrame(0, 1);
  server->SendFrame(0, 2, std::vector<uint8_t>{1, 2});
  server->SendFrame(5, 1, std::vector<uint8_t>{1});
  server->SendFrame(0, 1);
  server->SendFrame(9, 9);
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 3; })) << Calls();
  EXPECT_EQ(Calls(), "NetGServer:0/2/false/2 NetGServer:5/1/false/1 NetGServer:9/9/true/0");
  ASSERT_TRUE(FramesUntil([&] { return log.Count("GServer 心跳包=>") == 2; })) << log.Dump();
}

TEST_F(NetGServerTest, SendCMDOnlySendsAHeaderOnlyFrame) {
  StartServer();
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(FramesUntil([&] { return g().Connected(); }));
  Lua("NetGServer.Instance:SendCMDOnly(3, 4)");
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  const auto frame = server->Received().at(1);
  EXPECT_EQ(frame.wireSize, 13u);
  EXPECT_EQ(frame.main, 3);
  EXPECT_EQ(frame.sub, 4);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, " SendCMD mainId 3 assistantID 4"));
}

// Loss supervision only runs in a game, reports once, and ConnectAndSend re-arms it.
TEST_F(NetGServerTest, ALostConnectionIsReportedOnceAndOnlyInAGame) {
  StartServer();
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10)));
  server->CloseConnections();
  ASSERT_TRUE(FramesUntil([&] { return !g().Connected(); }));
  VirtualSeconds(2);
  EXPECT_FALSE(Recorded("disconnect")) << Calls();

  for (int round = 1; round <= 2; ++round) {
    Lua("NetGServer.Instance:ConnectAndSend(1, 1, message(1))");
    ASSERT_TRUE(server->WaitForFrames(1 + round, std::chrono::seconds(10)));
    Lua("NetGServer.Instance.IsInGameScene = true");
    server->CloseConnections();
    ASSERT_TRUE(FramesUntil([&] { return Recorded("disconnect"); })) << log.Dump();
    VirtualSeconds(2);
    EXPECT_EQ(Calls(), "NetGServer:disconnect");
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "G检测断网"), static_cast<size_t>(round));
    Lua("calls = {}");
  }
}

// The hook fires mConnectTime after the last InvokeReConnect; entering a game cancels it.
TEST_F(NetGServerTest, ReconnectHookRunsOnceAfterTheLastRequest) {
  Lua("NetGServer.Instance:InvokeReConnect()");
  host.Frames(30);  // 3 s
  Lua("NetGServer.Instance:InvokeReConnect()");

  host.Frames(59);
  EXPECT_EQ(Calls(), "");
  host.Frames(2);
  EXPECT_EQ(Calls(), "NetGServer:disconnect");
  EXPECT_EQ(log.Count("处理断线重连"), 1u);
  host.Frames(100);
  EXPECT_EQ(Calls(), "NetGServer:disconnect");

  // (In a game without a connection, loss supervision reports at once: only the hook's own line counts.)
  Lua("NetGServer.Instance.mConnectTime = 1 NetGServer.Instance:InvokeReConnect()");
  host.Frames(5);
  Lua("NetGServer.Instance.IsInGameScene = true");
  host.Frames(50);
  EXPECT_EQ(log.Count("处理断线重连"), 1u);
}

// A handler that closes the connection: what was decoded behind its frame is never handed on.
TEST_F(NetGServerTest, FramesQueuedWhenTheSocketClosesAreDropped) {
  GameRule burst{.main = 1, .sub = 1, .reply = {{.main = 2, .sub = 2}}, .repeat = 1000};
  StartServer({.rules = {burst}});
  Lua(R"(NetGServer.HandleData = function(main, sub) record(main .. '/' .. sub) NetGServer.Instance:CloseServerSocket() end)");
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(FramesUntil([&] { return CallCount() > 0; }));
  VirtualSeconds(1);
  EXPECT_EQ(Calls(), "2/2");
  EXPECT_FALSE(g().Connected());
  EXPECT_TRUE(log.Contains("CloseGServerSocket......"));
}

TEST_F(NetGServerTest, PauseAndResumeReachTheScripts) {
  ASSERT_NE(NetGServer::Instance(), nullptr);
  host.engine.SetPaused(true);
  host.engine.SetPaused(false);
  EXPECT_EQ(Calls(), "NetGServer:OnApplicationPause(true) NetGServer:OnApplicationPause(false)");
}

// Frames that fail their check are dropped and the stream goes on; a size field that cannot be right
// closes the connection and the scripts hear "ConnectReset" once.
TEST_F(NetGServerTest, GarbageFromTheServer) {
  StartServer();
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10)));
  std::vector<uint8_t> stream = Encoded(3, 3, {1, 2, 3});
  stream[4] ^= 0x5a;  // broken check code
  const auto good = Encoded(4, 4, {9});
  stream.insert(stream.end(), good.begin(), good.end());
  server->SendRaw(stream);
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; })) << log.Dump();
  EXPECT_EQ(Calls(), "NetGServer:4/4/false/1");
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "======================解密失败!======================="), 1u);

  const std::vector<uint8_t> badSize = {0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3};
  server->SendRaw(badSize);
  // (The flag is raised before the error line is written: wait for both.)
  ASSERT_TRUE(FramesUntil([&] {
    return Recorded("ConnectReset") && log.Contains(kiln::LogLevel::Error, "NetGServer  ReceiveCallback:");
  })) << log.Dump();
  EXPECT_FALSE(g().Connected());
  VirtualSeconds(1);
  EXPECT_EQ(Calls(), "NetGServer:4/4/false/1 NetGServer:ConnectReset");
}

// A server that closes in the middle of a frame: the next connection reads its frames from their start.
TEST_F(NetGServerTest, ANewConnectionStartsAtAFrameBoundary) {
  StartServer();
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10)));
  const auto frame = Encoded(6, 6, std::vector<uint8_t>(100, 7));
  server->SendRaw(std::span(frame).first(50));
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("continue receive message!"); }));
  server->CloseConnections();
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("length error  接收到的数据小于0"); })) << log.Dump();

  Lua("NetGServer.Instance:ConnectAndSend(1, 1, message(2))");
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  server->SendFrame(7, 7, std::vector<uint8_t>{1, 2, 3});
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; })) << log.Dump();
  EXPECT_EQ(Calls(), "NetGServer:7/7/false/3");
}

// Every frame of a burst arrives once and in order; so does a frame sent one byte at a time.
TEST_F(NetGServerTest, BurstsAndTricklesArriveWhole) {
  GameRule trickle{.main = 1, .sub = 2, .reply = {{.main = 3, .sub = 3, .body = std::vector<uint8_t>(40, 9)}}, .trickle = true};
  StartServer({.rules = {trickle}});
  Lua(R"(count, bad = 0, 0
    NetGServer.HandleData = function(main, sub, noBody, buf)
      if main == 2 then
        if buf:ReadInt32() ~= count then bad = bad + 1 end
        count = count + 1
      else
        record(main .. '/' .. sub .. '/' .. buf:getLength())
      end
    end)");
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10)));
  for (uint32_t i = 0; i < 100000; ++i) {
    const uint8_t index[] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16), 0};
    server->SendFrame(2, 2, index);
  }
  ASSERT_TRUE(FramesUntil([&] { return host.Run("return count") == "ok:100000"; })) << host.Run("return count");
  EXPECT_EQ(host.Run("return bad"), "ok:0");
  Lua("NetGServer.Instance:SendMessage(1, 2, message(1))");
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; }));
  EXPECT_EQ(Calls(), "3/3/40");
  VirtualSeconds(1);
  EXPECT_EQ(host.Run("return count"), "ok:100000");
}

// Connect failures are logged and never reach the scripts.
TEST_F(NetGServerTest, ConnectFailuresAreLogged) {
  struct Case {
    std::string address;
    int port;
    std::string error;
  };
  const Case cases[] = {
      {"", 4000, "ip和端口配置!"},
      {"127.0.0.1", 0, "ip和端口配置!"},
      {"no-such-host.invalid", 4000, "NetGServer Connect Exception ; "},
      {"127.0.0.1", 70000, "NetGServer Connect Exception ; "},
      {"127.0.0.1", 1, "NetGServer OnConnectCallBack ; "},  // refused
  };
  for (const Case& c : cases) {
    log.Clear();
    Corvid::AppConst::GSocketAddress = c.address;
    Corvid::AppConst::GSocketPort = c.port;
    Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
    EXPECT_TRUE(FramesUntil([&] { return log.Contains(kiln::LogLevel::Error, c.error); })) << c.address << ":" << c.port << "\n" << log.Dump();
    EXPECT_FALSE(g().Connected());
  }
  VirtualSeconds(1);
  EXPECT_EQ(Calls(), "");
}

TEST_F(NetGServerTest, ConnectsOverIPv6) {
  {
    // Machines (and containers) without IPv6 on the loopback cannot run this.
    Corvid::Tools::GameServer probe;
    probe.SetLog({});
    std::string error;
    if (!probe.Start("::1", 0, error)) GTEST_SKIP() << "no IPv6 loopback: " << error;
  }
  StartServer({}, "::1");
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10))) << log.Dump();
  EXPECT_TRUE(log.Contains("ipv6 True"));
}

// The key goes out in the validation packet and is never logged.
TEST_F(NetGServerTest, ValidationPacketCarriesTheConfiguredKey) {
  const std::string key = "k3y-only-for-this-test";
  GameRules rules;
  rules.validateKey = key;
  StartServer(rules);
  // As `--set NetGServer.ValidateKey=...` gives it, before the component wakes.
  kiln::ComponentRegistry::Instance().SetFieldOverride("NetGServer", "ValidateKey", key);
  Lua("NetGServer.Instance:SendMessage(1, 1, message(1))");
  ASSERT_TRUE(FramesUntil([&] { return g().Connected(); }));
  Lua("NetGServer.Instance:SendTCP_Validate()");
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  const auto frame = server->Received().at(1);
  EXPECT_EQ(frame.main, 0);
  EXPECT_EQ(frame.sub, 2);
  EXPECT_EQ(frame.wireSize, 143u);
  EXPECT_TRUE(frame.firstPacketForm);
  EXPECT_TRUE(log.Contains("GServer发送正版验证"));
  VirtualSeconds(1);
  EXPECT_TRUE(g().Connected()) << "the server accepted the key";
  EXPECT_EQ(log.Count(key), 0u);
}

}  // namespace
}  // namespace corvid::test
