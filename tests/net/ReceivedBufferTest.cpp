#include <string>
#include <vector>

#include "net/NetGServer.h"
#include "tests/net/ConnectionFixture.h"

namespace corvid::test {
namespace {

using Corvid::Tools::GameRule;
using Corvid::Tools::GameRules;

// The server echoes main 1 / sub 1 as main 2 / sub 1; other frames it only takes.
GameRules EchoRules() { return {.rules = {GameRule{.main = 1, .sub = 1, .reply = {{.main = 2, .sub = 1, .echo = true}}}}}; }

class ReceivedBufferTest : public ConnectionTest {
 protected:
  NetGServer& g() { return *NetGServer::Instance(); }
  int Number(const std::string& expression) { return std::stoi(host.Run("return " + expression).substr(3)); }

  // Connects with a message the server does not answer.
  void ConnectQuietly() {
    Lua("NetGServer.Instance:SendMessage(1, 9, message(0))");
    ASSERT_TRUE(server->WaitForFrames(1, std::chrono::seconds(10))) << log.Dump();
  }
  // Messages 1..n, each "<n>" as an int and "text<n>" as a prefixed string, sent at once.
  void SendNumbered(int n) {
    Lua(R"(function numbered(n)
      local b = Corvid.ByteBuffer.New() b:WriteInt32(n) b:WriteString('text' .. n) return b
    end)");
    Lua("for n = 1, " + std::to_string(n) + " do NetGServer.Instance:SendMessage(1, 1, numbered(n)) end");
  }
};

// Handlers that keep their buffers read each one's own bytes long after later frames arrived and a full
// collection ran, from where they left off; frames and texts come in order as before.
TEST_F(ReceivedBufferTest, KeptBuffersStillReadTheirOwnBytes) {
  StartServer(EchoRules());
  constexpr int kMessages = 60;
  Lua(R"(kept, later = {}, 0
    NetGServer.HandleData = function(main, sub, noBody, buf)
      if #kept == )" + std::to_string(kMessages) + R"( then later = later + 1 return end
      record(main .. '/' .. sub .. '/' .. tostring(noBody) .. '/' .. buf:getLength())
      kept[#kept + 1] = buf
      if #kept == 1 then firstNumber = buf:ReadInt32() end
    end)");
  ConnectQuietly();
  SendNumbered(kMessages);
  ASSERT_TRUE(FramesUntil([&] { return Number("#kept") == kMessages; })) << log.Dump();
  // Frames of other bodies pass through the memory that the kept ones came through.
  Lua("for n = 1, 200 do local b = Corvid.ByteBuffer.New() b:WriteBytes(string.rep('~', 30)) NetGServer.Instance:SendMessage(1, 1, b) end");
  ASSERT_TRUE(FramesUntil([&] { return Number("later") == 200; })) << log.Dump();
  std::string expected;
  for (int n = 1; n <= kMessages; ++n) {
    const size_t length = 4 + 2 + ("text" + std::to_string(n)).size();
    expected += (n > 1 ? " " : "") + std::string("2/1/false/") + std::to_string(length);
  }
  EXPECT_EQ(Calls(), expected);
  Lua("collectgarbage() collectgarbage()");
  EXPECT_EQ(Number("firstNumber"), 1);
  EXPECT_EQ(host.Run("return kept[1]:ReadString()"), "ok:text1") << "continues behind what it read";
  Lua(R"(wrong = {}
    for n = 2, #kept do
      local b = kept[n]
      local number, text = b:ReadInt32(), b:ReadString()
      if number ~= n or text ~= 'text' .. n or b:getCurReadLength() ~= b:getLength() then
        wrong[#wrong + 1] = n .. ':' .. number .. ':' .. text
      end
    end)");
  EXPECT_EQ(host.Run("return table.concat(wrong, ' ')"), "ok:");
  EXPECT_EQ(host.Run("local ok, e = pcall(kept[2].ReadByte, kept[2]) return tostring(ok) .. ' ' .. e")
                .find("ok:false"),
            0u)
      << "read to its end";
}

// A received buffer handed back to SendMessage goes out with all its bytes and is closed afterwards, as a
// buffer that scripts made; a missing body still comes as an empty buffer that scripts may fill.
TEST_F(ReceivedBufferTest, ReceivedBuffersCanBeSentOnAndHeaderOnlyOnesFilled) {
  StartServer(EchoRules());
  Lua(R"(NetGServer.HandleData = function(main, sub, noBody, buf)
      if noBody then
        buf:WriteInt32(42)
        filled = buf:getLength()
        return
      end
      bounced = (bounced or 0) + 1
      if bounced == 1 then
        buf:ReadInt32()
        NetGServer.Instance:SendMessage(1, 9, buf)
        local ok, e = pcall(buf.ReadString, buf)
        afterSend = tostring(ok) .. ':' .. e
      end
    end)");
  ConnectQuietly();
  SendNumbered(1);
  ASSERT_TRUE(FramesUntil([&] { return host.Run("return afterSend") != "ok:nil"; })) << log.Dump();
  ASSERT_TRUE(server->WaitForFrames(3, std::chrono::seconds(10))) << log.Dump();
  const auto frames = server->Received();
  EXPECT_EQ(frames.at(2).sub, 9);
  EXPECT_EQ(frames.at(2).body, frames.at(1).body) << "the whole body, also what had been read";
  EXPECT_NE(host.Run("return afterSend").find("the buffer is closed"), std::string::npos) << host.Run("return afterSend");

  Lua("NetGServer.Instance:SendMessage(1, 1, Corvid.ByteBuffer.New())");
  ASSERT_TRUE(FramesUntil([&] { return host.Run("return filled") == "ok:4"; })) << log.Dump();
}

// With nobody listening for completed sends, a send that the socket takes at once is complete when
// SendMessage returns: the heartbeat timer is reset then, with no network thread involved.
TEST_F(ReceivedBufferTest, UnobservedSendsCompleteAtOnce) {
  StartServer(EchoRules());
  ConnectQuietly();
  g().session().mCurHeartTime = 5;
  Lua("NetGServer.Instance:SendMessage(1, 9, message(2))");
  EXPECT_EQ(g().session().mCurHeartTime, 0);
  ASSERT_TRUE(server->WaitForFrames(2, std::chrono::seconds(10)));
  EXPECT_EQ(server->Received().at(1).body, (std::vector<uint8_t>{2, 0, 0, 0}));
}

}  // namespace
}  // namespace corvid::test
