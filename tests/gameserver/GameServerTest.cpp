/*
 * Runs a real GameServer on a loopback port and checks what a client sees on the wire and what the
 * server records and logs. The fixture's Start parses the rules, replaces the previous server and
 * collects its log lines; GameClient sends and decodes with the shell's codec. The server works
 * alongside the test, so a test waits for a connection, a frame or a close before it looks at the
 * server's state. Silence can only be shown by listening for a while, so the heartbeat tests first
 * drain what was already on its way.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/ByteArrays.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"
#include "tests/gameserver/GameClient.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tools/gameserver/GameServer.h"

namespace corvid::test {
namespace {

using Corvid::Tools::GameServer;
using Corvid::Tools::ParseGameRules;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Holds one server at a time, with the log it writes. A test calls Start first, as m_server is
// null until then, and the reference it returns is good only until the next Start.
class GameServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, which the tests read back through port(). The
  // checks are EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
  // returns a value.
  GameServer& Start(const std::string& json = "{}") {
    std::string error;
    auto rules = ParseGameRules(json, error);
    EXPECT_TRUE(rules) << error;
    // The old server goes before the lines are cleared; in the other order its last lines could
    // land in the new server's log.
    m_server.reset();
    {
      std::lock_guard lock(m_mutex);
      m_lines.clear();
    }
    // Falls back to empty rules after a failed parse, so the failure is reported above and no
    // empty optional is dereferenced.
    m_server = std::make_unique<GameServer>(rules ? *rules : Corvid::Tools::GameRules{});
    // Installed before Start, so lines written while starting are kept too. The callback takes the
    // lock because it can run while a test reads the lines.
    m_server->SetLog([this](const std::string& line) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(line);
    });
    EXPECT_TRUE(m_server->Start("127.0.0.1", 0, error)) << error;
    return *m_server;
  }
  // Returns a copy made under the lock, so a caller can walk it while the server goes on logging.
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // Counts the lines that hold the text, not its occurrences: a line adds 0 or 1.
  size_t LinesWith(std::string_view part) {
    size_t n = 0;
    for (const auto& line : Lines()) n += line.find(part) != std::string::npos;
    return n;
  }
  // Frames the client sent, in the order the server got them.
  size_t Received() { return m_server->Received().size(); }

  LogCapture m_quiet;  // the client codec's own log lines
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::unique_ptr<GameServer> m_server;  // last: stopped before the log it writes to goes
};

// TCP keeps no write boundaries, so the server has to find the frames itself, whether several come
// together or one is spread over many reads.
TEST_F(GameServerTest, ReadsFramesInNormalAndFirstPacketFormWhateverTheChunks) {
  GameServer& server = Start();
  GameClient client(server.port());
  ASSERT_TRUE(client.connected());

  // Three frames in one write, then a first-packet frame a byte at a time.
  Bytes burst = GameClient::Encode(1, 2, B("abc"), true);
  const Bytes normal = GameClient::Encode(3, 4, B("de"));
  const Bytes validate = DataAnalyzer::FirstPacket(DataAnalyzer::ValidateFrame("any"));
  burst.insert(burst.end(), normal.begin(), normal.end());
  burst.insert(burst.end(), validate.begin(), validate.end());
  ASSERT_TRUE(client.Send(burst));
  const Bytes slow = GameClient::Encode(5, 6, B("xyz"), true);
  for (uint8_t byte : slow) {
    ASSERT_TRUE(client.Send(std::span(&byte, 1)));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(server.WaitForFrames(4, 30s));

  const auto frames = server.Received();
  ASSERT_EQ(frames.size(), 4u);
  // The wire size is the 13-byte header and the body, plus two bytes in first-packet form: 13 + 3
  // + 2 = 18 for "abc", 13 + 2 = 15 for "de" and 13 + 128 + 2 = 143 for the validation frame.
  const struct {
    uint16_t main, sub;
    Bytes body;
    bool first;
    size_t wire;
  } expected[] = {
      {1, 2, B("abc"), true, 18}, {3, 4, B("de"), false, 15}, {0, 2, {}, true, 143}, {5, 6, B("xyz"), true, 18}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].connection, 1);
    EXPECT_EQ(frames[i].main, expected[i].main);
    EXPECT_EQ(frames[i].sub, expected[i].sub);
    // The codec builds the validation body, so only its length is checked, after the loop.
    if (i != 2) {
      EXPECT_EQ(frames[i].body, expected[i].body);
    }
    EXPECT_EQ(frames[i].firstPacketForm, expected[i].first);
    EXPECT_EQ(frames[i].wireSize, expected[i].wire);
  }
  EXPECT_EQ(frames[2].body.size(), 128u);
  // The logged length is that of the body alone: 2 here, where the whole frame took 15 bytes.
  EXPECT_EQ(LinesWith("recv main=3 sub=4 len=2"), 1u);
  EXPECT_EQ(server.OpenConnections(), 1u);
}

// Each case starts its own server with a rule that answers 1/1 with 1/9, so a reply tells an
// accepted connection from a refused one.
TEST_F(GameServerTest, ValidationKeyDecidesWhetherTheConnectionStays) {
  const struct {
    const char* serverKey;
    const char* clientKey;
    bool accepted;
  } cases[] = {
      {"s3cret-key", "s3cret-key", true},
      {"s3cret-key", "wrong-guess", false},
      {"s3cret-key", "", false},
      {"", "whatever-key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.serverKey) + " / " + c.clientKey);
    GameServer& server = Start(std::string(R"({"validateKey": ")") + c.serverKey +
                               R"(", "rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 9}]}]})");
    GameClient client(server.port());
    ASSERT_TRUE(client.connected());
    // The validation packet and a request go out in one write, so the request is right behind the
    // key when the server judges it.
    Bytes stream = DataAnalyzer::FirstPacket(DataAnalyzer::ValidateFrame(c.clientKey));
    const Bytes after = GameClient::Encode(1, 1);
    stream.insert(stream.end(), after.begin(), after.end());
    ASSERT_TRUE(client.Send(stream));

    if (c.accepted) {
      const auto reply = client.NextFrame();
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->sub, 9);
      EXPECT_TRUE(server.WaitForFrames(2, 30s));
    } else {
      ASSERT_TRUE(client.WaitForClose(10s));
      EXPECT_TRUE(client.pending().empty()) << "nothing is answered once the key is wrong";
      // The client can see the end of the stream before the server has updated its count, so this
      // polls.
      EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }, 10s));
      EXPECT_EQ(Received(), 1u) << "the validation packet is recorded, the frame behind it is not acted on";
      EXPECT_EQ(LinesWith("validation key does not match"), 1u);
    }
    const auto frames = server.Received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].main, 0);
    EXPECT_EQ(frames[0].sub, 2);
    EXPECT_TRUE(frames[0].firstPacketForm);
    EXPECT_EQ(frames[0].wireSize, 143u);
    // Stopped first, so that lines written during shutdown are searched for the keys as well.
    server.Stop();
    for (const auto& line : Lines()) {
      // An empty string is found in every line, so the search makes sense only for a key that has
      // characters.
      if (*c.serverKey) {
        EXPECT_EQ(line.find(c.serverKey), std::string::npos) << line;
      }
      if (*c.clientKey) {
        EXPECT_EQ(line.find(c.clientKey), std::string::npos) << line;
      }
    }
  }
}

// The interval is in seconds: 0.05 is a beat every 50 ms. With no rules and no other sends,
// heartbeats are the only frames, so their sequence numbers must go up by exactly one.
TEST_F(GameServerTest, HeartbeatsFollowTheIntervalAndStopAtZero) {
  GameServer& server = Start(R"({"heartbeat": 0.05})");
  GameClient client(server.port());
  ASSERT_TRUE(client.connected());
  uint32_t lastSequence = 0;
  for (int i = 0; i < 3; ++i) {
    const auto beat = client.NextFrame();
    ASSERT_TRUE(beat);
    EXPECT_TRUE(beat->verified);
    EXPECT_EQ(beat->main, 0);
    EXPECT_EQ(beat->sub, 1);
    EXPECT_TRUE(beat->body.empty());
    if (i > 0) {
      EXPECT_EQ(beat->sequence, lastSequence + 1);
    }
    lastSequence = beat->sequence;
  }

  server.SetHeartbeat(0);
  (void)client.NothingArrives(200ms);  // a beat already on its way may still land
  client.Discard();
  // This is eight intervals of 50 ms, long enough for a timer that was still running to show
  // itself.
  EXPECT_TRUE(client.NothingArrives(400ms));

  // A closed stream would also have counted as quiet, so the beat read next shows that the
  // connection lived through the pause.
  server.SetHeartbeat(0.05);
  const auto beat = client.NextFrame();
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->sub, 1);
}

// Two rules match 9/3 and both take effect, in list order: 64 bytes of garbage, then the
// header-only frame 9/30.
constexpr const char* kActionRules = R"({"rules": [
  {"main": 1, "sub": 2, "reply": [{"main": 1, "sub": 3, "hex": "0a0b"}, {"main": 1, "sub": 4, "text": "hello"},
                                  {"main": 1, "sub": 5, "echo": true}]},
  {"main": 9, "sub": 1, "action": "close"},
  {"main": 9, "sub": 2, "action": "silent"},
  {"main": 9, "sub": 3, "action": "garbage", "bytes": 64},
  {"main": 9, "sub": 3, "reply": [{"main": 9, "sub": 30}]},
  {"main": 9, "sub": 4, "action": "cut", "reply": [{"main": 9, "sub": 5, "text": "never whole"}]}]})";

TEST_F(GameServerTest, ReplySendsItsFramesInOrderAndEchoesTheRequest) {
  GameServer& server = Start(kActionRules);
  GameClient client(server.port());
  ASSERT_TRUE(client.SendFrame(1, 2, B("ping")));
  const struct {
    uint16_t sub;
    Bytes body;
  } expected[] = {{3, {0x0a, 0x0b}}, {4, B("hello")}, {5, B("ping")}};
  // Empty until the first frame, because the starting number is not part of the check; the later
  // ones must follow without a gap.
  std::optional<uint32_t> sequence;
  for (const auto& e : expected) {
    const auto frame = client.NextFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->verified);
    EXPECT_EQ(frame->main, 1);
    EXPECT_EQ(frame->sub, e.sub);
    EXPECT_EQ(frame->body, e.body);
    if (sequence) {
      EXPECT_EQ(frame->sequence, *sequence + 1);
    }
    sequence = frame->sequence;
  }
  // A frame no rule matches is recorded and not answered.
  ASSERT_TRUE(client.SendFrame(7, 7));
  // Waits until the server has the unmatched frame; without that, the silence after it would prove
  // nothing.
  ASSERT_TRUE(server.WaitForFrames(2, 30s));
  EXPECT_TRUE(client.NothingArrives(100ms));
}

// One write carries a request with replies, a close and a second request. The server records two
// frames, so the one behind the close is not even counted as received.
TEST_F(GameServerTest, CloseWritesWhatWasQueuedThenClosesAndActsOnNothingBehind) {
  GameServer& server = Start(kActionRules);
  GameClient client(server.port());
  Bytes stream = GameClient::Encode(1, 2, B("a"));
  for (const Bytes& f : {GameClient::Encode(9, 1), GameClient::Encode(1, 2, B("b"))}) stream.insert(stream.end(), f.begin(), f.end());
  ASSERT_TRUE(client.Send(stream));
  ASSERT_TRUE(client.WaitForClose());
  // WaitForClose has already buffered the replies, so NextFrame takes them without touching the
  // socket and returns nothing once they run out.
  int frames = 0;
  while (auto f = client.NextFrame(1ms)) ++frames;
  EXPECT_EQ(frames, 3) << "the first request's replies, and nothing for the one behind the close";
  EXPECT_TRUE(client.pending().empty());
  EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  EXPECT_EQ(server.AcceptedConnections(), 1u);
  EXPECT_EQ(Received(), 2u);
}

TEST_F(GameServerTest, SilentSendsNothingMoreOnThatConnectionButKeepsReading) {
  GameServer& server = Start(kActionRules);
  server.SetHeartbeat(0.05);
  GameClient quiet(server.port()), other(server.port());
  // A connect can succeed before the server has accepted the connection, so both are waited for.
  ASSERT_TRUE(server.WaitForConnections(2, 30s));
  ASSERT_TRUE(quiet.NextFrame()) << "heartbeats flow before";
  ASSERT_TRUE(quiet.SendFrame(9, 2));
  ASSERT_TRUE(server.WaitForFrames(1, 30s));
  (void)quiet.NothingArrives(200ms);  // a beat already on its way may still land
  quiet.Discard();

  // On a normal connection this request would bring back three frames.
  ASSERT_TRUE(quiet.SendFrame(1, 2, B("still read")));
  ASSERT_TRUE(server.WaitForFrames(2, 30s));
  EXPECT_EQ(server.Received()[1].body, B("still read"));
  EXPECT_TRUE(quiet.NothingArrives(400ms)) << "no reply and no heartbeat";
  // NothingArrives is also true on a closed stream; this check rules that out.
  EXPECT_FALSE(quiet.closed());
  EXPECT_EQ(server.OpenConnections(), 2u);

  other.Discard();
  const auto beat = other.NextFrame();
  ASSERT_TRUE(beat) << "the other connection still gets heartbeats";
  EXPECT_EQ(beat->sub, 1);
}

TEST_F(GameServerTest, GarbageIsDroppedByTheClientReaderAndTheStreamGoesOn) {
  GameServer& server = Start(kActionRules);
  GameClient client(server.port());
  ASSERT_TRUE(client.SendFrame(9, 3));
  ASSERT_TRUE(client.Fill(64 + 13));
  // A view into the client's buffer, good only until the next read, which may move the data.
  const auto bytes = client.pending();
  ASSERT_EQ(bytes.size(), 64u + 13u);

  ByteArrays queue;
  queue.Write(bytes);
  std::vector<Bytes> frames;
  ASSERT_TRUE(FrameReader::DataAnalysis(queue, [&](Bytes&& f) { frames.push_back(std::move(f)); }));
  ASSERT_EQ(frames.size(), 1u) << "the garbage fails its check; the frame behind it is read";
  // Byte 11 is the low byte of sub, so this is the frame from the second 9/3 rule.
  EXPECT_EQ(frames[0][11], 30);
  EXPECT_EQ(queue.Length(), 0u);
  EXPECT_TRUE(m_quiet.Contains(kiln::LogLevel::Error, "解密失败"));
}

TEST_F(GameServerTest, CutSendsHalfAFrameAndCloses) {
  GameServer& server = Start(kActionRules);
  GameClient client(server.port());
  ASSERT_TRUE(client.SendFrame(9, 4));
  ASSERT_TRUE(client.WaitForClose());
  const auto bytes = client.pending();
  // The text has 11 characters, so the whole frame would be 24 bytes and 12 of them arrive. The
  // low size byte alone can hold 24.
  const size_t whole = 13 + std::string_view("never whole").size();
  ASSERT_EQ(bytes.size(), whole / 2);
  EXPECT_EQ(bytes[5], whole) << "the size field promises the whole frame";
  EXPECT_FALSE(client.NextFrame(1ms));
  EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
}

// 50000 rounds of two frames make 100000, and at 14 + 15 bytes a round that is 1450000 bytes. The
// list repeats as a whole, so sub alternates between 2 and 3.
TEST_F(GameServerTest, ABurstOfAHundredThousandFramesArrivesWholeAndInOrder) {
  GameServer& server = Start(R"({"rules": [{"main": 2, "sub": 1, "repeat": 50000,
      "reply": [{"main": 2, "sub": 2, "hex": "01"}, {"main": 2, "sub": 3, "hex": "0203"}]}]})");
  GameClient client(server.port());
  ASSERT_TRUE(client.SendFrame(2, 1));
  std::optional<uint32_t> sequence;
  for (int i = 0; i < 100000; ++i) {
    const auto frame = client.NextFrame();
    ASSERT_TRUE(frame) << "frame " << i;
    const bool even = i % 2 == 0;
    ASSERT_TRUE(frame->verified) << i;
    ASSERT_EQ(frame->sub, even ? 2 : 3) << i;
    ASSERT_EQ(frame->body, even ? Bytes{1} : (Bytes{2, 3})) << i;
    if (sequence) {
      ASSERT_EQ(frame->sequence, *sequence + 1) << i;
    }
    sequence = frame->sequence;
  }
  EXPECT_TRUE(client.NothingArrives(50ms)) << "and not one more";
}

TEST_F(GameServerTest, TrickleDeliversFramesByteByByte) {
  GameServer& server = Start(R"({"rules": [{"main": 3, "sub": 1, "repeat": 2, "trickle": true,
      "reply": [{"main": 3, "sub": 2, "echo": true}]}]})");
  GameClient client(server.port());
  Bytes body(150);
  // Keeping the low byte of i * 3 gives 150 different values, for example 86 * 3 = 258 becomes 2,
  // so a lost, doubled or swapped byte shows.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(client.SendFrame(3, 1, body));
  for (int i = 0; i < 2; ++i) {
    const auto frame = client.NextFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->verified);
    EXPECT_EQ(frame->body, body);
  }
  // Written at once, 326 bytes on loopback come in one read.
  EXPECT_GT(client.reads(), 1u);
}

TEST_F(GameServerTest, SendsAndClosesOnEveryOpenConnection) {
  GameServer& server = Start();
  GameClient a(server.port());
  // Waiting here before b connects makes a connection 1 and b connection 2. The frames below are
  // sent one at a time for the same reason: Received keeps arrival order.
  ASSERT_TRUE(server.WaitForConnections(1, 30s));
  GameClient b(server.port());
  ASSERT_TRUE(server.WaitForConnections(2, 30s));
  ASSERT_TRUE(a.SendFrame(1, 1));
  ASSERT_TRUE(server.WaitForFrames(1, 30s));
  ASSERT_TRUE(b.SendFrame(1, 1));
  ASSERT_TRUE(server.WaitForFrames(2, 30s));
  EXPECT_EQ(server.Received()[0].connection, 1);
  EXPECT_EQ(server.Received()[1].connection, 2);

  // These calls name no connection and act on both. The close must let out what was queued before
  // it, so each client still gets the frame and the four raw bytes.
  server.SendFrame(4, 5, Bytes{1, 2});
  const Bytes raw = {0xde, 0xad, 0xbe, 0xef};
  server.SendRaw(raw);
  server.CloseConnections();
  for (GameClient* client : {&a, &b}) {
    const auto frame = client->NextFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->verified);
    EXPECT_EQ(frame->main, 4);
    EXPECT_EQ(frame->body, (Bytes{1, 2}));
    EXPECT_TRUE(client->WaitForClose());
    // The raw bytes are no frame, so they are compared as they lie in the buffer, behind the frame
    // that NextFrame took.
    EXPECT_TRUE(std::equal(client->pending().begin(), client->pending().end(), raw.begin(), raw.end()));
  }
  EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  EXPECT_EQ(server.AcceptedConnections(), 2u);
}

TEST_F(GameServerTest, BadClientFramesAreSkippedAndAnImpossibleSizeCloses) {
  GameServer& server = Start();
  GameClient client(server.port());
  Bytes broken = GameClient::Encode(1, 1, B("xy"));
  // Changes the first body byte, just behind the header. The size field still holds, so the server
  // knows where the next frame starts and drops only this one.
  broken[13] ^= 1;
  ASSERT_TRUE(client.Send(broken));
  ASSERT_TRUE(client.SendFrame(1, 2));
  ASSERT_TRUE(server.WaitForFrames(1, 30s));
  EXPECT_EQ(server.Received()[0].sub, 2) << "the broken frame is skipped, the next one read";
  EXPECT_EQ(LinesWith("skipped"), 1u);
  EXPECT_EQ(server.OpenConnections(), 1u);

  Bytes tooShort = GameClient::Encode(1, 3);
  // Lowers the size from 13 to 5, less than a header. Such a size gives no start for a next frame,
  // so the whole connection is closed.
  tooShort[5] = 5;
  ASSERT_TRUE(client.Send(tooShort));
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }));
  EXPECT_EQ(Received(), 1u);
  EXPECT_EQ(LinesWith("cannot be right"), 1u);
}

// Ten million frames of 18 bytes are 180 MB, far more than socket buffers usually hold while the
// client does not read. Stop has to return although that output cannot be delivered.
TEST_F(GameServerTest, StopEndsWhileAClientIgnoresAnEndlessBurst) {
  GameServer& server = Start(R"({"rules": [{"main": 1, "sub": 1, "repeat": 10000000,
      "reply": [{"main": 1, "sub": 2, "text": "flood"}]}]})");
  GameClient client(server.port());
  ASSERT_TRUE(client.SendFrame(1, 1));
  // One byte is proof that the burst has begun before Stop is called.
  ASSERT_TRUE(client.Fill(1));
  server.Stop();
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_EQ(server.OpenConnections(), 0u);
}

// Needs two servers at once, so it does without the fixture. The first gets a free port from the
// system and the second asks for that very port.
TEST(GameServer, StartReportsAPortInUse) {
  GameServer first, second;
  first.SetLog({});
  second.SetLog({});
  std::string error;
  ASSERT_TRUE(first.Start("127.0.0.1", 0, error)) << error;
  EXPECT_FALSE(second.Start("127.0.0.1", first.port(), error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos) << error;
}

}  // namespace
}  // namespace corvid::test
