/*
 * Checks the wire codec byte by byte: plain frames are encoded, compared with hand-built bytes,
 * decoded again or damaged on purpose. A frame opens with nine clear bytes, the sequence at offset
 * 0, the check code at 4 and the total size at 5; the substituted command words and body follow.
 * The sequence counter is shared by the whole process, so tests read it just before encoding or
 * compare draws with one another. The later tests cover struct serialization and packed text
 * items.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "net/CSendPacketHelper.h"
#include "net/DataAnalyzer.h"
#include "net/DataParse.h"
#include "net/TCP_Head.h"
#include "tests/support/LogCapture.h"

namespace corvid::test {
namespace {

using Bytes = std::vector<uint8_t>;
const auto& S = DataAnalyzer::g_SendByteMap;

// Reads four bytes, lowest first. Each is widened before its shift, because a byte of 0x80 or more
// shifted by 24 would not fit in an int. The caller must keep at + 3 inside the buffer.
uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

Bytes Body(size_t n) {
  Bytes body(n);
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 7 + 1);
  return body;
}

TEST(CodecTables, ReceiveTableInvertsSendTable) {
  std::set<uint8_t> values(S.begin(), S.end());
  EXPECT_EQ(values.size(), 256u);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(DataAnalyzer::g_RecvByteMap[S[x]], x) << x;
  int fixed = 0;
  for (int x = 0; x < 256; ++x) fixed += S[x] == x;
  EXPECT_LT(fixed, 8) << "the send table should actually substitute";
}

TEST(CodecEncode, HeaderOnlyFrameForMain3Sub4) {
  const Bytes plain = DataAnalyzer::PlainFrame(3, 4);
  ASSERT_EQ(plain, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0}));
  // Read before encoding, because the frame takes the counter's current value and then advances
  // it.
  const uint32_t seq = DataAnalyzer::sendSequence.load();
  Bytes out;
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(plain, out, false));
  // The check code brings the sum of the unsubstituted bytes from offset 9 on to zero modulo 256:
  // 3 + 4 = 7 and 256 - 7 = 0xF9. The size, 13, includes the header.
  const Bytes expected = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq >> 16),
                          static_cast<uint8_t>(seq >> 24), 0xF9, 13, 0, 0, 0, S[3], S[0], S[4], S[0]};
  EXPECT_EQ(out, expected);
}

TEST(CodecEncode, ConsecutiveFramesCarryConsecutiveSequences) {
  const Bytes plain = DataAnalyzer::PlainFrame(1, 1, Body(5));
  Bytes a, b, c;
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(plain, a, false));
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(plain, b, true));
  Bytes inPlace = plain;
  ASSERT_TRUE(DataAnalyzer::MapInPlace(inPlace, false));
  EXPECT_EQ(U32At(b, 0), U32At(a, 0) + 1);
  EXPECT_EQ(U32At(inPlace, 0), U32At(a, 0) + 2);
}

TEST(CodecEncode, SequenceWrapsModulo32Bits) {
  DataAnalyzer::sendSequence = 0xFFFFFFFFu;
  Bytes a, b;
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(DataAnalyzer::PlainFrame(1, 1), a, false));
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(DataAnalyzer::PlainFrame(1, 1), b, false));
  EXPECT_EQ(U32At(a, 0), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(b, 0), 0u);
}

TEST(CodecEncode, ThreadsEncodingAtOnceNeverShareASequence) {
  constexpr int kThreads = 8, kEach = 5000;
  // Sized up front and indexed by thread, so no two threads touch the same inner vector and no
  // lock is needed.
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&seen, t] {
      Bytes frame = DataAnalyzer::PlainFrame(2, static_cast<uint16_t>(t), Body(3));
      for (int i = 0; i < kEach; ++i) {
        Bytes f = frame;
        if (DataAnalyzer::MapInPlace(f, false)) seen[t].push_back(U32At(f, 0));
      }
    });
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (const auto& v : seen) all.insert(v.begin(), v.end());
  // A refused frame adds nothing and a duplicate collapses in the set, so either would leave fewer
  // than 8 * 5000 = 40000 entries.
  ASSERT_EQ(all.size(), size_t{kThreads} * kEach);
  // Without gaps, highest minus lowest plus one equals the count. This needs a run in which the
  // counter does not wrap.
  EXPECT_EQ(*all.rbegin() - *all.begin() + 1, all.size()) << "the draws form one unbroken run";
}

TEST(CodecDecode, EncodedFramesDecodeToThePlainFrame) {
  for (size_t bodySize : {size_t{0}, size_t{1}, size_t{255}, size_t{4096}, DataAnalyzer::MaxFrameSize - 13}) {
    const Bytes plain = DataAnalyzer::PlainFrame(0x1234, 0xABCD, Body(bodySize));
    Bytes wire, back;
    ASSERT_TRUE(DataAnalyzer::mappedBuffer(plain, wire, false)) << bodySize;
    EXPECT_EQ(U32At(wire, 5), plain.size());
    ASSERT_TRUE(DataAnalyzer::unMappedBuffer(wire, back)) << bodySize;
    EXPECT_TRUE(std::equal(plain.begin() + 9, plain.end(), back.begin() + 9)) << bodySize;
    EXPECT_TRUE(std::equal(wire.begin(), wire.begin() + 9, back.begin())) << "the clear header is kept";
  }
}

TEST(CodecDecode, ChangingAnySubstitutedByteFailsTheCheck) {
  Bytes wire;
  ASSERT_TRUE(DataAnalyzer::mappedBuffer(DataAnalyzer::PlainFrame(7, 8, Body(6)), wire, false));
  for (size_t at = 9; at < wire.size(); ++at)
    for (uint8_t delta : {uint8_t{1}, uint8_t{0x80}, uint8_t{0xFF}}) {
      Bytes tampered = wire;
      // The table is one-to-one, so a changed wire byte decodes to another value, and a single
      // difference below 256 cannot cancel out in a sum modulo 256.
      tampered[at] = static_cast<uint8_t>(tampered[at] + delta);
      EXPECT_FALSE(DataAnalyzer::UnmapInPlace(tampered)) << "offset " << at << " delta " << int{delta};
    }
}

// With nothing behind offset 8 the sum is zero, so the check code at offset 4 must be zero too.
// Frames too short to hold that byte also pass.
TEST(CodecDecode, ShortFramesVerifyOnlyWithCheckCodeZero) {
  struct Case {
    Bytes frame;
    bool verifies;
  };
  const Case cases[] = {
      {{}, true},
      {{1, 2, 3, 4, 0, 9, 0, 0, 0}, true},
      {{1, 2, 3, 4, 5, 9, 0, 0, 0}, false},
      {{1, 2, 3}, true},
  };
  for (const auto& c : cases) {
    Bytes f = c.frame;
    EXPECT_EQ(DataAnalyzer::UnmapInPlace(f), c.verifies) << f.size();
  }
}

// A frame needs its nine header bytes and may reach 65535 on the wire. A first packet later gains
// two bytes, so 65533 + 2 = 65535 passes and 65534 + 2 = 65536 does not.
TEST(CodecEncode, SizeLimitsRefuseWithOneErrorAndDrawNoSequence) {
  struct Case {
    size_t frameSize;
    bool isFirst;
    bool accepted;
  };
  const Case cases[] = {
      {13, false, true},       {65535, false, true}, {65536, false, false}, {1 << 20, false, false},
      {65533, true, true},     {65534, true, false}, {9, false, true},      {8, false, false},
      {0, true, false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const Bytes plain(c.frameSize, 0x5A);
    const uint32_t before = DataAnalyzer::sendSequence.load();
    Bytes out{1, 2, 3};
    EXPECT_EQ(DataAnalyzer::mappedBuffer(plain, out, c.isFirst), c.accepted) << c.frameSize;
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "refused"), c.accepted ? 0u : 1u) << c.frameSize;
    if (c.accepted) {
      EXPECT_EQ(out.size(), c.frameSize);
      // For a first packet the size field already counts the two bytes that FirstPacket inserts
      // later, so it exceeds out.size() by 2.
      EXPECT_EQ(U32At(out, 5), c.frameSize + (c.isFirst ? 2 : 0));
    } else {
      EXPECT_TRUE(out.empty()) << c.frameSize;
      EXPECT_EQ(DataAnalyzer::sendSequence.load(), before) << c.frameSize;
    }
    Bytes inPlace = plain;
    EXPECT_EQ(DataAnalyzer::MapInPlace(inPlace, c.isFirst), c.accepted) << c.frameSize;
    if (!c.accepted) {
      EXPECT_EQ(inPlace, plain) << "a refused frame is left untouched";
    }
  }
}

TEST(CodecFirstPacket, ValidationPacketForEmptyKey) {
  const Bytes plain = DataAnalyzer::ValidateFrame("");
  ASSERT_EQ(plain.size(), 141u);
  const uint32_t seq = DataAnalyzer::sendSequence.load();
  const Bytes wire = DataAnalyzer::FirstPacket(plain);
  ASSERT_EQ(wire.size(), 143u);
  // The inserted bytes 3 and 0 sit at offsets 8 and 9, splitting the size field ahead of its top
  // byte. They are neither substituted nor counted in the check code.
  Bytes expected = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq >> 16),
                    static_cast<uint8_t>(seq >> 24), 0xFE, 143, 0, 0, 3, 0, 0, S[0], S[0], S[2], S[0]};
  expected.insert(expected.end(), 128, S[0]);
  EXPECT_EQ(wire, expected);
  // Masked because offset 8 holds the inserted 3; the full read would give 0x0300008F.
  EXPECT_EQ(U32At(wire, 5) & 0xFFFF, wire.size());
}

TEST(CodecFirstPacket, RemovingThePlatformBytesGivesAFrameThatVerifies) {
  const Bytes plain = DataAnalyzer::ValidateFrame("key-ä");
  const Bytes wire = DataAnalyzer::FirstPacket(plain);
  ASSERT_EQ(wire.size(), 143u);
  EXPECT_EQ(wire[8], 3);
  EXPECT_EQ(wire[9], 0);
  // Dropping offsets 8 and 9 rejoins the size field. It still says 143 although the frame is now
  // 141 bytes long, which does not keep the check from passing.
  Bytes frame(wire.begin(), wire.begin() + 8);
  frame.insert(frame.end(), wire.begin() + 10, wire.end());
  ASSERT_TRUE(DataAnalyzer::UnmapInPlace(frame));
  // The key travels as UTF-16, low byte first, so ä is the single unit E4 00 rather than its two
  // UTF-8 bytes. The other 118 of the 128 bytes stay zero.
  const Bytes key = {'k', 0, 'e', 0, 'y', 0, '-', 0, 0xE4, 0};
  EXPECT_TRUE(std::equal(key.begin(), key.end(), frame.begin() + 13));
  EXPECT_TRUE(std::all_of(frame.begin() + 13 + key.size(), frame.end(), [](uint8_t b) { return b == 0; }));
}

TEST(CodecFirstPacket, TooLongFrameGivesNothing) {
  LogCapture log;
  EXPECT_TRUE(DataAnalyzer::FirstPacket(Bytes(65534, 0)).empty());
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "发送数据异常!"));
}

// A fixture whose fields the serializer cannot take.
struct Unsupported {
  uint8_t a = 7;
  float f = 1.5f;
  std::vector<TCP_Command> commands;
  uint16_t b = 0x0102;
};
}  // namespace
}  // namespace corvid::test

// Stands at global scope, which is why the test namespace is closed and reopened around it, and
// ahead of the tests that instantiate it.
template <>
struct StructFields<corvid::test::Unsupported> {
  using T = corvid::test::Unsupported;
  static constexpr const char* Name = "Unsupported";
  using Fields = FieldList<Field<&T::a>, Field<&T::f>, Field<&T::commands, 2>, Field<&T::b>>;
};

namespace corvid::test {
namespace {

TEST(CodecDataParse, HeaderLengthsAreCachedByName) {
  EXPECT_EQ(DataParse::GetStructLength<TCP_Info>(), 9);
  EXPECT_EQ(DataParse::GetStructLength<TCP_Command>(), 4);
  EXPECT_EQ(DataParse::GetStructLength<TCP_Head>(), 13);
  EXPECT_EQ(DataParse::GetStructLength<tagDataDescribe>(), 4);
  EXPECT_EQ(DataParse::GetStructLength<TCP_Validate>(), 128);
  // The map's at() throws on a missing key, so this relies on the calls above having filled the
  // cache.
  EXPECT_EQ(DataParse::DicStructLength.at("TCP_Head"), 13);
  EXPECT_EQ(DataParse::DicStructLength.at("TCP_Info"), 9);
}

TEST(CodecDataParse, HeadSerializesLittleEndianAndReadsBack) {
  TCP_Head head;
  // The values make the bytes count from 1 to 13, so a swapped field or byte order would show.
  head.TCPInfo = {0x04030201, 0x05, 0x09080706};
  head.CommandInfo = {0x0B0A, 0x0D0C};
  const Bytes bytes = DataParse::StructToBytes(head);
  EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  const auto back = DataParse::BytesToStruct<TCP_Head>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->TCPInfo.dwSequence, 0x04030201u);
  EXPECT_EQ(back->TCPInfo.cbCheckCode, 5);
  EXPECT_EQ(back->TCPInfo.dwPacketSize, 0x09080706u);
  EXPECT_EQ(back->CommandInfo.wSubCmdID, 0x0D0C);
}

TEST(CodecDataParse, ShortInputMissesScalarsAndZeroFillsByteArrays) {
  LogCapture log;
  EXPECT_FALSE(DataParse::BytesToStruct<TCP_Head>(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, " DataParse解析包的时候错误！！"));
  const auto validate = DataParse::BytesToStruct<TCP_Validate>(Bytes{0x61, 0, 0x62});
  ASSERT_TRUE(validate);
  ASSERT_EQ(validate->szValidateKey.size(), 128u);
  EXPECT_EQ(validate->szValidateKey[2], 0x62);
  EXPECT_EQ(validate->szValidateKey[3], 0);
}

TEST(CodecDataParse, UnsupportedFieldsLogAndTakeOneZeroByte) {
  LogCapture log;
  Unsupported u;
  u.commands.resize(2);
  // 7 comes from a, one zero each from f and commands, and 2, 1 from b, which shows that fields
  // behind an unsupported one are still written.
  EXPECT_EQ(DataParse::StructToBytes(u), (Bytes{7, 0, 0, 2, 1}));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, " 打包错误！！！！   type.Name:Unsupported"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "打包错误！！！不能够使用结构体数组  type.Name:Unsupported"));
  EXPECT_FALSE(DataParse::BytesToStruct<Unsupported>(Bytes(16, 1)));
  // The float counts as 0 and the array as 2 * 4 = 8, giving 11, which is not the five bytes
  // written above.
  EXPECT_EQ(DataParse::GetStructLength<Unsupported>(), 1 + 0 + 8 + 2);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, " 获取类型的长度错误！！  type.Name:Unsupported  fieldType.Name:Single"));
}

TEST(CodecPacketHelper, ItemsRoundTripAndTruncatedItemStaysInBounds) {
  LogCapture log;
  std::string des;
  EXPECT_TRUE(CSendPacketHelper::AddPacket(des, std::string("a\0b\0\0\0", 6), 10));
  EXPECT_TRUE(CSendPacketHelper::AddPacket(des, std::string(" \0z\0", 4), 0x0102));
  // An item starts with its byte count, 6, and its type, 10, each in two bytes, low byte first.
  EXPECT_EQ(des.substr(0, 4), std::string("\x06\x00\x0A\x00", 4));
  auto items = CSendPacketHelper::GetPacket(des, 0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].wDataType, 10);
  EXPECT_EQ(items[0].wDataDescribe, "ab");
  EXPECT_EQ(items[1].wDataType, 0x0102);
  EXPECT_EQ(items[1].wDataDescribe, "z");
  EXPECT_TRUE(log.Count("========>length:4   wDataDescribe:10   wDataSize:6") > 0);
  EXPECT_TRUE(log.Count("携带信息 wDataType:10  wDataDescribe:ab") > 0);
  EXPECT_TRUE(log.Count("携带信息个数:2") > 0);

  // The count claims 255 bytes but two follow, so GetPacket has to stop at the end of the string
  // and return what is there.
  const std::string cut = std::string("\xFF\x00\x01\x00", 4) + std::string("x\0", 2);
  items = CSendPacketHelper::GetPacket(cut, 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].wDataDescribe, "x");
}

}  // namespace
}  // namespace corvid::test
