/*
 * Tests ByteBuffer directly from C++: the exact bytes written, the separate counters for written
 * and read length, and the state that a failing call leaves behind. A buffer built without a body
 * is in write mode; one built from bytes is in read mode and refuses writes. The round trips write
 * into one buffer and hand its bytes to a second one for reading. The counters do not simply
 * follow the byte count, because prefixes and whole buffers are counted by rules of their own, so
 * the cases state each number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "base/ScriptError.h"
#include "net/ByteBuffer.h"
#include "tests/support/LogCapture.h"

#include "tests/support/Hex.h"

namespace corvid::test {
namespace {

using Corvid::ByteBuffer;
using Corvid::ScriptError;
using namespace std::string_literals;

// Turns a read result into text, so that one table can hold cases of different types. The branches
// are chosen at compile time, since the casts would not compile for std::string. bool comes before
// the numbers, or true would read "1". Integers widen to int64_t, which keeps the uint32_t value
// 3735928559 positive.
template <class T>
std::string Text(T v) {
  if constexpr (std::is_same_v<T, std::string>) return v;
  else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
  else if constexpr (std::is_floating_point_v<T>) return std::to_string(static_cast<double>(v));
  else return std::to_string(static_cast<int64_t>(v));
}

// Each case: what is written, the exact bytes and the length counted; then reading them back.
struct RoundTrip {
  const char* name;
  std::function<void(ByteBuffer&)> write;
  std::string bytes;
  // Expected getLength after the write. It can differ from the size of bytes: "ab" takes 4 bytes
  // with its prefix but counts 2.
  int32_t lengthAdded;
  std::function<std::string(ByteBuffer&)> read;
  std::string value;
  // Expected getCurReadLength after the read, where the prefix does count: 4 for the same "ab".
  int32_t readAdded;
};

TEST(ByteBufferTest, WritesLittleEndianAndReadsBack) {
  // The lowest byte comes first, so 0xBEEF is stored as ef be. A text prefix holds the number of
  // UTF-8 bytes and not of characters, which is 3 for "中". WriteBytes adds no count of its own, so
  // the "prefixed bytes" row writes one with WriteInt32 first, and 4 + 3 = 7 bytes are counted.
  const RoundTrip cases[] = {
      {"byte", [](ByteBuffer& b) { b.WriteByte(0xAB); }, Hex("ab"), 1, [](ByteBuffer& b) { return Text(b.ReadByte()); }, "171", 1},
      {"bool true", [](ByteBuffer& b) { b.WriteBool(true); }, Hex("01"), 1, [](ByteBuffer& b) { return Text(b.ReadBool()); }, "true", 1},
      {"bool false", [](ByteBuffer& b) { b.WriteBool(false); }, Hex("00"), 1, [](ByteBuffer& b) { return Text(b.ReadBool()); }, "false", 1},
      {"uint16", [](ByteBuffer& b) { b.WriteUInt16(0xBEEF); }, Hex("ef be"), 2, [](ByteBuffer& b) { return Text(b.ReadUInt16()); }, "48879", 2},
      {"int16", [](ByteBuffer& b) { b.WriteInt16(-2); }, Hex("fe ff"), 2, [](ByteBuffer& b) { return Text(b.ReadInt16()); }, "-2", 2},
      {"uint32", [](ByteBuffer& b) { b.WriteUInt32(0xDEADBEEF); }, Hex("ef be ad de"), 4, [](ByteBuffer& b) { return Text(b.ReadUInt32()); }, "3735928559", 4},
      {"int32", [](ByteBuffer& b) { b.WriteInt32(-2); }, Hex("fe ff ff ff"), 4, [](ByteBuffer& b) { return Text(b.ReadInt32()); }, "-2", 4},
      {"int64", [](ByteBuffer& b) { b.WriteInt64(0x0102030405060708); }, Hex("08 07 06 05 04 03 02 01"), 8,
       [](ByteBuffer& b) { return b.ReadInt64(); }, "72623859790382856", 8},
      {"int64 -1 as text", [](ByteBuffer& b) { b.WriteInt64(-1); }, Hex("ff ff ff ff ff ff ff ff"), 8,
       [](ByteBuffer& b) { return b.ReadInt64(); }, "-1", 8},
      {"int64 min as text", [](ByteBuffer& b) { b.WriteInt64(std::numeric_limits<int64_t>::min()); }, Hex("00 00 00 00 00 00 00 80"), 8,
       [](ByteBuffer& b) { return b.ReadInt64(); }, "-9223372036854775808", 8},
      {"long", [](ByteBuffer& b) { b.WriteInt64(-3); }, Hex("fd ff ff ff ff ff ff ff"), 8, [](ByteBuffer& b) { return Text(b.ReadLong()); }, "-3", 8},
      {"single", [](ByteBuffer& b) { b.WriteSingle(1.5f); }, Hex("00 00 c0 3f"), 4, [](ByteBuffer& b) { return Text(b.ReadSingle()); }, Text(1.5), 4},
      {"double", [](ByteBuffer& b) { b.WriteDouble(-2.5); }, Hex("00 00 00 00 00 00 04 c0"), 8, [](ByteBuffer& b) { return Text(b.ReadDouble()); }, Text(-2.5), 8},
      // Prefixed text: the prefix is written but not counted on write; counted on read.
      {"string ab", [](ByteBuffer& b) { b.WriteString("ab"); }, Hex("02 00 61 62"), 2, [](ByteBuffer& b) { return b.ReadString(); }, "ab", 4},
      {"string multibyte", [](ByteBuffer& b) { b.WriteString("中"); }, Hex("03 00 e4 b8 ad"), 3, [](ByteBuffer& b) { return b.ReadString(); }, "中", 5},
      {"string empty", [](ByteBuffer& b) { b.WriteString(""); }, Hex("00 00"), 0, [](ByteBuffer& b) { return b.ReadString(); }, "", 2},
      // Fixed text: 2 x length bytes of UTF-16LE.
      {"fixed padded", [](ByteBuffer& b) { b.WriteString("abc", 4); }, Hex("61 00 62 00 63 00 00 00"), 8,
       [](ByteBuffer& b) { return b.ReadString(8); }, "abc", 8},
      {"fixed cut", [](ByteBuffer& b) { b.WriteString("abcdef", 2); }, Hex("61 00 62 00"), 4, [](ByteBuffer& b) { return b.ReadString(4); }, "ab", 4},
      {"fixed zero", [](ByteBuffer& b) { b.WriteString("x", 0); }, "", 0, [](ByteBuffer& b) { return b.ReadString(0); }, "", 0},
      {"fixed trims white space", [](ByteBuffer& b) { b.WriteBytes(Hex("20 00 61 00 0a 00 00 00")); }, Hex("20 00 61 00 0a 00 00 00"), 8,
       [](ByteBuffer& b) { return b.ReadString(8); }, "a", 8},
      {"bytes", [](ByteBuffer& b) { b.WriteBytes("\0\1"s); }, Hex("00 01"), 2, [](ByteBuffer& b) { return b.ReadBytes(2); }, "\0\1"s, 2},
      {"prefixed bytes", [](ByteBuffer& b) { b.WriteInt32(3); b.WriteBytes("x\0z"s); }, Hex("03 00 00 00 78 00 7a"), 7,
       [](ByteBuffer& b) { return b.ReadBytes(); }, "x\0z"s, 7},
      // WriteBuffer counts twice; ReadBuffer counts nothing.
      {"buffer", [](ByteBuffer& b) { b.WriteBuffer(Hex("05 06 07")); }, Hex("05 06 07"), 6, [](ByteBuffer& b) { return b.ReadBuffer(); }, Hex("05 06 07"), 0},
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer w;
    c.write(w);
    EXPECT_EQ(w.ToBytes(), c.bytes);
    EXPECT_EQ(w.getLength(), c.lengthAdded);
    ByteBuffer r(w.ToBytes());
    // A reader starts with the whole body as its length, prefixes included, whatever the writer
    // had counted.
    EXPECT_EQ(r.getLength(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(c.read(r), c.value);
    EXPECT_EQ(r.getCurReadLength(), c.readAdded);
    // The position moves by the bytes really taken, so it must reach the end even for ReadBuffer,
    // which leaves the read counter at 0.
    EXPECT_EQ(r.position(), c.bytes.size());
  }
}

TEST(ByteBufferTest, ReadLongLogsItsValue) {
  LogCapture log;
  // Eight ff bytes are -1 as a signed 64-bit integer.
  ByteBuffer r(Hex("ff ff ff ff ff ff ff ff"));
  EXPECT_EQ(r.ReadLong(), -1);
  EXPECT_EQ(log.Count(" l is -1"), 1u) << log.Dump();
}

TEST(ByteBufferTest, SequenceOfFieldsKeepsCounters) {
  ByteBuffer w;
  w.WriteUInt16(7);
  w.WriteString("hi");
  w.WriteString("yo", 3);
  w.WriteDouble(0.25);
  // The prefix of "hi" is left out, and "yo" in 3 UTF-16 units takes 6 bytes, giving 18 in all.
  EXPECT_EQ(w.getLength(), 2 + 2 + 6 + 8);
  ByteBuffer r(w.ToBytes());
  EXPECT_EQ(r.ReadUInt16(), 7);
  EXPECT_EQ(r.ReadString(), "hi");
  // The write took a length in characters, but the read takes bytes: 3 x 2 = 6. The zero unit that
  // fills up "yo" is trimmed off.
  EXPECT_EQ(r.ReadString(6), "yo");
  EXPECT_EQ(r.ReadDouble(), 0.25);
  // Two more than the writer counted, because ReadString includes its prefix.
  EXPECT_EQ(r.getCurReadLength(), 2 + 4 + 6 + 8);
}

// A read that does not fit raises and leaves position and counter alone, so the next fitting read works.
TEST(ByteBufferTest, ReadsPastTheEndRaiseAndConsumeNothing) {
  struct Case {
    const char* name;
    std::string body;
    std::function<void(ByteBuffer&)> read;
  };
  // Each body is too short for its read, or the count or length asked for cannot be met. The count
  // ff ff ff 7f is 2^31 - 1; adding even the 4 bytes of the count to it would overflow an int32_t,
  // so the row also guards the bounds check against wrapping around.
  const Case cases[] = {
      {"bool", "", [](ByteBuffer& b) { b.ReadBool(); }},
      {"byte", "", [](ByteBuffer& b) { b.ReadByte(); }},
      {"uint16", Hex("01"), [](ByteBuffer& b) { b.ReadUInt16(); }},
      {"int16", Hex("01"), [](ByteBuffer& b) { b.ReadInt16(); }},
      {"uint32", Hex("01 02 03"), [](ByteBuffer& b) { b.ReadUInt32(); }},
      {"int32", Hex("01 02 03"), [](ByteBuffer& b) { b.ReadInt32(); }},
      {"int64", Hex("01 02 03 04 05 06 07"), [](ByteBuffer& b) { b.ReadInt64(); }},
      {"long", Hex("01 02 03 04 05 06 07"), [](ByteBuffer& b) { b.ReadLong(); }},
      {"single", Hex("01 02 03"), [](ByteBuffer& b) { b.ReadSingle(); }},
      {"double", Hex("01 02 03 04 05 06 07"), [](ByteBuffer& b) { b.ReadDouble(); }},
      {"string without its count", Hex("01"), [](ByteBuffer& b) { b.ReadString(); }},
      {"string shorter than its count", Hex("05 00 61 62 63"), [](ByteBuffer& b) { b.ReadString(); }},
      {"string with negative count", Hex("ff ff 61"), [](ByteBuffer& b) { b.ReadString(); }},
      {"bytes without count", Hex("01 00 00"), [](ByteBuffer& b) { b.ReadBytes(); }},
      {"bytes shorter than count", Hex("0a 00 00 00 01 02"), [](ByteBuffer& b) { b.ReadBytes(); }},
      {"bytes with huge count", Hex("ff ff ff 7f 01"), [](ByteBuffer& b) { b.ReadBytes(); }},
      {"bytes with negative count", Hex("ff ff ff ff 01"), [](ByteBuffer& b) { b.ReadBytes(); }},
      {"bytes by length", Hex("01 02"), [](ByteBuffer& b) { b.ReadBytes(3); }},
      {"bytes by negative length", Hex("01 02"), [](ByteBuffer& b) { b.ReadBytes(-1); }},
      {"buffer longer than the rest", Hex("01 02"), [](ByteBuffer& b) { b.setLength(3); b.ReadBuffer(); }},
      {"buffer of negative length", Hex("01 02"), [](ByteBuffer& b) { b.setLength(-1); b.ReadBuffer(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer r(c.body);
    EXPECT_THROW(c.read(r), ScriptError);
    // For prefixed reads this means that the count is not consumed either when the data after it
    // turns out to be short.
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(r.getCurReadLength(), 0);
    if (!c.body.empty()) {
      // The cast is needed because char may be signed, which would make ff compare as -1 and not
      // 255. The rows that call setLength pass as well, since ReadByte does not depend on the
      // length counter.
      EXPECT_EQ(r.ReadByte(), static_cast<uint8_t>(c.body[0]));
    }
  }
  ByteBuffer r(""s);
  // EXPECT_THROW checks only the type, so the exception is caught by hand to compare its message.
  try {
    r.ReadByte();
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "read past the end of the buffer");
  }
}

TEST(ByteBufferTest, ReadBufferTakesLengthCounterBytesFromThePosition) {
  ByteBuffer r(Hex("01 02 03 04"));
  r.ReadByte();
  // The counter starts at 4, the size of the body. From position 1 that would reach past the end,
  // so it is lowered to 2.
  r.setLength(2);
  EXPECT_EQ(r.ReadBuffer(), Hex("02 03"));
  // Still the 1 from ReadByte, although the position has moved on to 3, where the next read finds
  // 04.
  EXPECT_EQ(r.getCurReadLength(), 1);
  EXPECT_EQ(r.ReadByte(), 4);
}

TEST(ByteBufferTest, FixedStringThatCannotBeReadLogsAndGivesEmptyText) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    int32_t length;
  };
  // The body 61 00 is one UTF-16 unit, 2 bytes, where 4 are asked for. A negative length and a
  // buffer without a body take the same way out.
  const Case cases[] = {{"short", Hex("61 00"), 4}, {"negative", Hex("61 00"), -1}, {"write mode", std::nullopt, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that a warning from an earlier one cannot satisfy the check.
    LogCapture log;
    ByteBuffer r(c.body ? std::optional<std::string_view>(*c.body) : std::nullopt);
    // Unlike the other reads that do not fit, this one does not throw: it warns and returns empty
    // text, and consumes nothing.
    EXPECT_EQ(r.ReadString(c.length), "");
    EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "data is null!")) << log.Dump();
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(r.getCurReadLength(), 0);
  }
}

TEST(ByteBufferTest, ModesAndClosing) {
  // A missing body selects write mode.
  ByteBuffer fromMissing(std::nullopt);
  EXPECT_FALSE(fromMissing.readMode());
  fromMissing.WriteByte(1);
  EXPECT_EQ(fromMissing.ToBytes(), Hex("01"));
  EXPECT_THROW(fromMissing.ReadByte(), ScriptError);  // a write-mode buffer has nothing to read

  ByteBuffer received(Hex("01 02"));
  EXPECT_EQ(received.ToBytes(), Hex("01 02"));
  EXPECT_THROW(received.WriteByte(3), ScriptError);
  // The refused write has left the received bytes as they were.
  EXPECT_EQ(received.ToBytes(), Hex("01 02"));

  ByteBuffer closed;
  closed.WriteInt32(9);
  closed.Close();
  EXPECT_THROW(closed.ToBytes(), ScriptError);
  EXPECT_THROW(closed.WriteByte(1), ScriptError);
  // The 4 bytes of WriteInt32 are still counted, although ToBytes now throws.
  EXPECT_EQ(closed.getLength(), 4);  // the counters outlive the stream
}

TEST(ByteBufferTest, PrefixedStringLongerThanItsPrefixIsRefused) {
  ByteBuffer w;
  // The prefix has 16 bits, so 65535 is the longest text it can describe, and one byte more is
  // refused.
  EXPECT_NO_THROW(w.WriteString(std::string(65535, 'a')));
  EXPECT_THROW(w.WriteString(std::string(65536, 'a')), ScriptError);
  EXPECT_THROW(w.WriteString("a", -1), ScriptError);
  // Neither refused write has added to the counter. The buffer holds the first text and its
  // two-byte prefix, 65535 + 2 = 65537 bytes, with nothing left from the failed calls.
  EXPECT_EQ(w.getLength(), 65535);
  EXPECT_EQ(w.ToBytes().size(), 65537u);
}

}  // namespace
}  // namespace corvid::test
