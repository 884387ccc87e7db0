/*
 * Drives the receiving side without sockets: encoded frames are joined into one stream, cut into
 * chunks, written to a ByteArrays queue and taken out again by FrameReader::DataAnalysis. The
 * tests count the frames delivered after each chunk and separate a damaged frame, which is
 * dropped, from an impossible size field, which stops the stream. Dispatching a decoded frame to a
 * handler and the queue itself, including its use from two threads, are tested on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "base/ScriptError.h"
#include "net/ByteArrays.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"
#include "tests/support/LogCapture.h"

namespace corvid::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr const char* kDecodeFailed = "======================解密失败!=======================";

// Body byte i is i + subCmd modulo 256, so a frame's last byte can be predicted from its length
// and sub command.
Bytes Encoded(uint16_t mainCmd, uint16_t subCmd, size_t bodySize) {
  Bytes body(bodySize);
  for (size_t i = 0; i < bodySize; ++i) body[i] = static_cast<uint8_t>(i + subCmd);
  Bytes frame = DataAnalyzer::PlainFrame(mainCmd, subCmd, body);
  EXPECT_TRUE(DataAnalyzer::MapInPlace(frame, false));
  return frame;
}

// Feeds `stream` cut at `cuts` and records, after each chunk, how many frames have been delivered.
struct Receiver {
  // Lives across chunks, because it holds the unfinished frame until the rest arrives.
  ByteArrays queue;
  std::vector<Bytes> frames;
  std::vector<size_t> deliveredAfterChunk;
  // Stays false after the first failure: later chunks are still queued, but DataAnalysis is not
  // called again.
  bool ok = true;
  // The cuts are ascending offsets, and the rest of the stream forms a last chunk, so n cuts
  // record n + 1 counts.
  void Feed(const Bytes& stream, const std::vector<size_t>& cuts) {
    size_t from = 0;
    auto chunk = [&](size_t to) {
      queue.Write(std::span(stream).subspan(from, to - from));
      from = to;
      ok = ok && FrameReader::DataAnalysis(queue, [this](Bytes&& f) { frames.push_back(std::move(f)); });
      deliveredAfterChunk.push_back(frames.size());
    };
    for (size_t cut : cuts) chunk(cut);
    chunk(stream.size());
  }
};

uint16_t SubOf(const Bytes& decoded) { return static_cast<uint16_t>(decoded[11] | decoded[12] << 8); }

TEST(FrameExtraction, ChunkingDeliversEachFrameOnceInOrder) {
  struct Case {
    const char* name;
    std::vector<size_t> bodies;
    std::vector<size_t> cuts;  // offsets into the whole stream
    std::vector<size_t> deliveredAfterChunk;
  };
  // Frame sizes: body + 13.
  const Case cases[] = {
      {"two frames in one chunk", {4, 0}, {}, {2}},
      {"one frame over three chunks", {40}, {5, 30}, {0, 0, 1}},
      {"cut inside the clear header", {3}, {8}, {0, 1}},
      {"cut right behind the size field", {3}, {9}, {0, 1}},
      {"a frame and part of the next", {2, 10}, {20}, {1, 2}},
      {"a chunk ends exactly on a frame boundary", {2, 2}, {15}, {1, 2}},
      {"three frames, the middle one over chunks", {1, 20000, 1}, {10, 16384, 20014}, {0, 1, 1, 3}},
      {"the largest frame a sender can fill", {65535 - 13, 0}, {16384, 32768, 49152}, {0, 0, 0, 2}},
  };
  // Taking bodies {2, 10} with a cut at 20: the frames are 15 and 23 bytes long, so the first
  // chunk holds one whole frame and 5 bytes of the next, and the counts are {1, 2}.
  for (const auto& c : cases) {
    Bytes stream;
    for (size_t i = 0; i < c.bodies.size(); ++i) {
      const Bytes f = Encoded(5, static_cast<uint16_t>(i + 1), c.bodies[i]);
      stream.insert(stream.end(), f.begin(), f.end());
    }
    LogCapture log;
    Receiver r;
    r.Feed(stream, c.cuts);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.deliveredAfterChunk, c.deliveredAfterChunk) << c.name;
    ASSERT_EQ(r.frames.size(), c.bodies.size()) << c.name;
    for (size_t i = 0; i < r.frames.size(); ++i) {
      EXPECT_EQ(r.frames[i].size(), c.bodies[i] + 13) << c.name;
      EXPECT_EQ(SubOf(r.frames[i]), i + 1) << c.name;
      if (c.bodies[i]) {
        // The last body byte is its index, bodies[i] - 1, plus the sub command, i + 1, cut to
        // eight bits.
        EXPECT_EQ(r.frames[i].back(), static_cast<uint8_t>(c.bodies[i] - 1 + i + 1)) << c.name;
      }
    }
    EXPECT_EQ(r.queue.Length(), 0u) << c.name;
  }
}

TEST(FrameExtraction, ByteByByteFeedingStillDeliversBoth) {
  Bytes stream = Encoded(1, 1, 7);
  const Bytes second = Encoded(1, 2, 0);
  stream.insert(stream.end(), second.begin(), second.end());
  std::vector<size_t> cuts;
  for (size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
  LogCapture log;
  Receiver r;
  r.Feed(stream, cuts);
  ASSERT_EQ(r.frames.size(), 2u);
  // Chunk k brings the total to k + 1 bytes, so the first frame, 7 + 13 = 20 bytes long, is
  // complete at index 19 and not before.
  EXPECT_EQ(r.deliveredAfterChunk[19], 1u);
  EXPECT_EQ(r.deliveredAfterChunk[18], 0u);
  EXPECT_TRUE(log.Count("continue receive message!") > 0);
}

TEST(FrameExtraction, TamperedFrameIsDroppedAndTheNextDelivered) {
  Bytes stream = Encoded(9, 1, 12);
  // Offset 15 lies in the body. The size field stays intact, so the reader still knows where the
  // next frame begins.
  stream[15] ^= 0x40;
  const Bytes good = Encoded(9, 2, 3);
  stream.insert(stream.end(), good.begin(), good.end());
  LogCapture log;
  Receiver r;
  r.Feed(stream, {});
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(SubOf(r.frames[0]), 2);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, kDecodeFailed), 1u);
}

TEST(FrameExtraction, SizeFieldEdgeCases) {
  struct Case {
    const char* name;
    uint32_t size;
    uint8_t checkCode;
    size_t extra;  // bytes behind the 9-byte header
    // False means the stream cannot go on. A frame that merely fails its check leaves this true
    // and counts under failures.
    bool ok;
    size_t delivered;
    size_t failures;
  };
  const Case cases[] = {
      {"zero", 0, 0, 20, false, 0, 0},
      {"eight", 8, 0, 20, false, 0, 0},
      {"nine with check code zero", 9, 0, 0, true, 1, 0},
      {"nine with a nonzero check code", 9, 1, 0, true, 0, 1},
      {"largest a sender can fill waits for more", 65535, 0, 20, true, 0, 0},
      {"one above what 16 bits hold", 65536, 0, 20, false, 0, 0},
      {"largest signed 32-bit", 0x7FFFFFFFu, 0, 20, false, 0, 0},
      {"above the signed 32-bit range", 0x80000000u, 0, 20, false, 0, 0},
  };
  for (const auto& c : cases) {
    // Built by hand, since the encoder would fill in a matching size and check code. Sizes below
    // the 9-byte header or above 65535 must be refused, while 65535 with 29 bytes present just
    // waits for more.
    Bytes stream = {1, 2, 3, 4, c.checkCode, static_cast<uint8_t>(c.size), static_cast<uint8_t>(c.size >> 8),
                    static_cast<uint8_t>(c.size >> 16), static_cast<uint8_t>(c.size >> 24)};
    stream.resize(stream.size() + c.extra, 0xEE);
    LogCapture log;
    Receiver r;
    r.Feed(stream, {});
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.frames.size(), c.delivered) << c.name;
    EXPECT_EQ(log.Count(kDecodeFailed), c.failures) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "frame size field")) << c.name;
      // A refused size consumes nothing, so the whole input is still queued.
      EXPECT_EQ(r.queue.Length(), stream.size()) << c.name;
    }
  }
}

TEST(FrameDispatch, PassesCommandNoBodyFlagAndBody) {
  struct Seen {
    uint16_t main = 0, sub = 0;
    bool noBody = false;
    Bytes body;
  } seen;
  const FrameHandler handler = [&seen](uint16_t m, uint16_t s, bool noBody, std::span<const uint8_t> body) {
    // The body is copied because the span only views the frame, here a temporary that is gone
    // after the call.
    seen = {m, s, noBody, Bytes(body.begin(), body.end())};
  };
  EXPECT_TRUE(FrameReader::DispatchFrame(DataAnalyzer::PlainFrame(0xFFFE, 2), handler));
  EXPECT_EQ(seen.main, 0xFFFE);
  EXPECT_EQ(seen.sub, 2);
  EXPECT_TRUE(seen.noBody);
  EXPECT_TRUE(seen.body.empty());
  const Bytes body = {9, 8, 7};
  EXPECT_TRUE(FrameReader::DispatchFrame(DataAnalyzer::PlainFrame(3, 4, body), handler));
  EXPECT_FALSE(seen.noBody);
  EXPECT_EQ(seen.body, body);
  // Twelve bytes cannot hold the 13 of header and commands, so the frame is refused.
  EXPECT_FALSE(FrameReader::DispatchFrame(Bytes(12, 0), handler));
}

TEST(ByteArraysQueue, ReadAndPeekPastTheContentRaise) {
  ByteArrays q;
  const Bytes data = {1, 2, 3};
  q.Write(data);
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  for (auto op : {+[](ByteArrays& a) { (void)a.Read(4); }, +[](ByteArrays& a) { (void)a.GetBytes(4); }}) {
    try {
      op(q);
      ADD_FAILURE() << "no error";
    } catch (const Corvid::ScriptError& e) {
      EXPECT_EQ(e.message(), "length error: don't have so many bytes to read");
    }
  }
  EXPECT_EQ(q.GetBytes(2), (Bytes{1, 2}));
  // Still three: GetBytes only peeks, and the failed calls above removed nothing.
  EXPECT_EQ(q.Length(), 3u);
  q.Insert(1, Bytes{9});
  EXPECT_EQ(q.Read(4), (Bytes{1, 9, 2, 3}));
}

TEST(ByteArraysQueue, MatchesAFifoModelAcrossCompactions) {
  // The fixed seed repeats the same steps on each run, so a failing step number can be reproduced.
  std::mt19937 rng(7);
  ByteArrays q;
  std::deque<uint8_t> model;
  uint8_t next = 0;
  for (int step = 0; step < 4000; ++step) {
    if (rng() % 2) {
      Bytes chunk(rng() % 9000);
      for (auto& b : chunk) model.push_back(b = next++);
      q.Write(chunk);
    } else {
      // Capped at the model's size, because reading past the content raises.
      const size_t n = std::min<size_t>(model.size(), rng() % 9000);
      if (step % 7 == 0 && n > 0) {
        // Puts a byte in front of the unread content; n stays as it was, so the read below must
        // return this byte first.
        q.Insert(0, Bytes{0xAB});
        model.push_front(0xAB);
      }
      const Bytes got = q.Read(n);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin())) << step;
      model.erase(model.begin(), model.begin() + static_cast<ptrdiff_t>(n));
    }
    ASSERT_EQ(q.Length(), model.size());
  }
}

TEST(ByteArraysQueue, WriterAndReaderThreadsKeepOrder) {
  ByteArrays q;
  constexpr size_t kTotal = 1 << 20;
  std::thread writer([&q] {
    Bytes chunk(997);
    for (size_t sent = 0; sent < kTotal; sent += chunk.size()) {
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(sent + i);
      // 997 does not divide kTotal, so the last write is shortened to the remaining 729 bytes.
      q.Write(std::span(chunk).first(std::min(chunk.size(), kTotal - sent)));
    }
  });
  size_t got = 0;
  bool inOrder = true;
  while (got < kTotal) {
    // The writer may add bytes before the Read below, but this thread alone removes them, so at
    // least n are still there.
    const size_t n = q.Length();
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    for (uint8_t b : q.Read(n)) inOrder = inOrder && b == static_cast<uint8_t>(got++);
  }
  writer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(got, kTotal);
}

}  // namespace
}  // namespace corvid::test
