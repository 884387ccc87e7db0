/*
 * Checks the byte-level side of the test server without a socket: CutClientFrame, which takes one
 * client frame off the front of a stream, and ServerEncoder, which builds the frames and garbage
 * to send. The client's codec is the measure both ways. Its encoder makes the input for the
 * cutter, and its FrameReader must read back what the server's encoder made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/ByteArrays.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"
#include "tests/support/LogCapture.h"
#include "tools/gameserver/ServerFrames.h"

namespace corvid::test {
namespace {

using Corvid::Tools::CutClientFrame;
using Corvid::Tools::CutStep;
using Corvid::Tools::ServerEncoder;
using Bytes = std::vector<uint8_t>;
using Kind = CutStep::Kind;

Bytes Plain(uint16_t main, uint16_t sub, Bytes body) { return DataAnalyzer::PlainFrame(main, sub, body); }

Bytes Encoded(const Bytes& plain) {
  Bytes out;
  EXPECT_TRUE(DataAnalyzer::mappedBuffer(plain, out, false));
  return out;
}

// What the client's own reader makes of a byte stream: the frames it delivers.
std::vector<Bytes> ClientReads(const Bytes& stream) {
  ByteArrays queue;
  queue.Write(stream);
  std::vector<Bytes> frames;
  EXPECT_TRUE(FrameReader::DataAnalysis(queue, [&](Bytes&& f) { frames.push_back(std::move(f)); }));
  return frames;
}

// Each wire form is offered at every length short of the whole, from 0 bytes up, and must only ask
// for more. The first-packet form is two bytes longer than the plain frame.
TEST(CutClientFrame, DecodesBothFormsAtEveryChunkBoundary) {
  LogCapture quiet;
  const Bytes validate = DataAnalyzer::ValidateFrame("key");
  const struct {
    const char* name;
    Bytes plain;
    Bytes wire;
    bool first;
  } cases[] = {
      {"normal", Plain(7, 8, {1, 2, 3}), Encoded(Plain(7, 8, {1, 2, 3})), false},
      {"header only", Plain(3, 4, {}), Encoded(Plain(3, 4, {})), false},
      {"first-packet validation", validate, DataAnalyzer::FirstPacket(validate), true},
      {"first-packet header only", Plain(5, 6, {}), DataAnalyzer::FirstPacket(Plain(5, 6, {})), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.wire.size(), c.plain.size() + (c.first ? 2 : 0));
    for (size_t cut = 0; cut < c.wire.size(); ++cut) {
      const CutStep partial = CutClientFrame(std::span(c.wire).first(cut));
      ASSERT_EQ(partial.kind, Kind::NeedMore) << "after " << cut << " bytes";
    }
    // A second frame behind it is left alone.
    Bytes stream = c.wire;
    const Bytes next = Encoded(Plain(1, 1, {9}));
    stream.insert(stream.end(), next.begin(), next.end());
    const CutStep step = CutClientFrame(stream);
    ASSERT_EQ(step.kind, Kind::Frame) << step.problem;
    EXPECT_EQ(step.consumed, c.wire.size());
    EXPECT_EQ(step.firstPacketForm, c.first);
    ASSERT_EQ(step.frame.size(), c.plain.size());
    // Compares from byte 9, where main begins. The bytes ahead of it, the sequence number among
    // them, need not match the plain frame.
    EXPECT_TRUE(std::equal(step.frame.begin() + 9, step.frame.end(), c.plain.begin() + 9));
  }
}

TEST(CutClientFrame, ABrokenCheckCodeIsConsumedAndTheNextFrameStillCuts) {
  Bytes stream = Encoded(Plain(2, 3, {4, 5, 6}));
  // Byte 14 is the second body byte, so the size field stays right. All 16 bytes of the frame are
  // consumed, which puts the next call at the start of the good frame.
  stream[14] ^= 0x40;
  const size_t broken = stream.size();
  const Bytes next = Encoded(Plain(2, 4, {}));
  stream.insert(stream.end(), next.begin(), next.end());

  const CutStep bad = CutClientFrame(stream);
  EXPECT_EQ(bad.kind, Kind::BadCheck);
  EXPECT_EQ(bad.consumed, broken);
  const CutStep good = CutClientFrame(std::span(stream).subspan(bad.consumed));
  ASSERT_EQ(good.kind, Kind::Frame);
  EXPECT_EQ(good.frame[11], 4);
}

// A wrong size leaves no way to find the next frame, hence BadSize, while a broken check code
// gives BadCheck and lets the stream go on.
TEST(CutClientFrame, SizeFieldsThatCannotBeRightStopTheStream) {
  LogCapture quiet;
  const auto withSize = [](uint32_t size) {
    Bytes b = Encoded(Plain(1, 1, {}));
    // Writes the size low byte first into bytes 5 to 8: 65536 becomes 0, 0, 1, 0.
    for (int i = 0; i < 4; ++i) b[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    return b;
  };
  Bytes firstWithBadInsert = DataAnalyzer::FirstPacket(Plain(1, 1, {}));
  firstWithBadInsert[9] = 1;
  Bytes firstTooShort = DataAnalyzer::FirstPacket(Plain(1, 1, {}));
  // One less than the 13-byte header.
  firstTooShort[5] = 12;
  const struct {
    const char* name;
    Bytes wire;
  } cases[] = {
      {"below a header", withSize(12)},
      {"zero", withSize(0)},
      {"above 16 bits", withSize(65536)},
      {"huge", withSize(0xFFFFFFFF)},
      {"first-packet form with a wrong second inserted byte", firstWithBadInsert},
      {"first-packet form too short for a header", firstTooShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CutStep step = CutClientFrame(c.wire);
    EXPECT_EQ(step.kind, Kind::BadSize);
    EXPECT_FALSE(step.problem.empty());
  }
}

TEST(ServerEncoder, FramesReadBackThroughTheClientCodecAndKeepTheClientsSequence) {
  const uint32_t clientSequence = DataAnalyzer::sendSequence.load();
  Bytes stream;
  for (uint16_t sub = 0; sub < 3; ++sub) {
    Bytes f = ServerEncoder::Encode(6, sub, Bytes(sub * 100u, 0xAB));
    // Stamp sets the sequence number after encoding. It lies low byte first, so 0x01020300 + sub
    // gives the bytes sub, 3, 2, 1, and the checks below read the first, second and fourth.
    ServerEncoder::Stamp(f, 0x01020300u + sub);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  EXPECT_EQ(DataAnalyzer::sendSequence.load(), clientSequence) << "the client's counter is not the server's";

  const auto frames = ClientReads(stream);
  ASSERT_EQ(frames.size(), 3u) << "stamping leaves the check code right";
  for (uint16_t sub = 0; sub < 3; ++sub) {
    EXPECT_EQ(frames[sub][0], sub);
    EXPECT_EQ(frames[sub][1], 3);
    EXPECT_EQ(frames[sub][3], 1);
    EXPECT_EQ(frames[sub][11], sub);
    EXPECT_EQ(frames[sub].size(), 13u + sub * 100u);
  }
  // The limits on both sides: 12 bytes cannot hold a header, a body of 65523 would make a frame of
  // 65536, and a body of 65522 gives exactly the largest frame of 65535. A refused input gives an
  // empty result.
  EXPECT_TRUE(ServerEncoder::Encode(Bytes(12, 0)).empty());
  EXPECT_TRUE(ServerEncoder::Encode(1, 1, Bytes(65535 - 12, 0)).empty());
  EXPECT_EQ(ServerEncoder::Encode(1, 1, Bytes(65535 - 13, 0)).size(), 65535u);
}

TEST(ServerEncoder, GarbageNeverReadsAsAFrame) {
  LogCapture log;
  ServerEncoder encoder;
  // The sizes run from a bare header to the largest frame. Each is tried twenty times with the
  // same encoder, so one run that happens to fail its check is not taken as proof.
  for (size_t count : {13, 14, 64, 1000, 65535}) {
    SCOPED_TRACE(count);
    for (int round = 0; round < 20; ++round) {
      Bytes stream = encoder.Garbage(count);
      ASSERT_EQ(stream.size(), count);
      // Followed by a good frame, which the client must still get: the stream stays cuttable.
      const Bytes good = ServerEncoder::Encode(8, 8);
      stream.insert(stream.end(), good.begin(), good.end());
      const auto frames = ClientReads(stream);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0][9], 8);
    }
  }
  // Shorter than a header, so only the length is checked.
  EXPECT_EQ(encoder.Garbage(5).size(), 5u);
}

}  // namespace
}  // namespace corvid::test
