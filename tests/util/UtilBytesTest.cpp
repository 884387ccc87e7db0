/*
 * Pins down the conversions between text and raw bytes in Util: UTF-8 to little-endian UTF-16 and
 * back, fixed-length fields, trimming and splitting off front bytes. Tables pair an input with its
 * exact expected bytes, many of them spelled out with Hex. Encoders pad with zero bytes and
 * decoders strip them again, which is what lets a fixed-length field make the round trip. Missing
 * data, malformed text and impossible lengths have separate outcomes: a warning or padding,
 * replacement characters, and ScriptError.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ScriptError.h"
#include "base/Utf16.h"
#include "tests/support/LogCapture.h"
#include "util/Util.h"

#include "tests/support/Hex.h"

namespace corvid::test {
namespace {

using Corvid::ScriptError;
using Corvid::Util;
using namespace std::string_literals;

TEST(UtilUtf16, EncodesPaddedCutOrTerminated) {
  struct Case {
    const char* text;
    // Counts bytes of the result, not UTF-16 units: "ab" takes 4 bytes, so 6 adds two zero bytes,
    // while "abcd" would take 8 and is cut to 4.
    int backLength;
    std::string expected;
  };
  // Units are stored low byte first, so U+4E2D is 2d 4e, and U+1F600 becomes the pair D83D DE00,
  // stored as 3d d8 00 de. The longest text has 18 characters, 36 bytes, and a length of 38 leaves
  // room for one zero unit.
  const Case cases[] = {
      {"ab", 6, Hex("61 00 62 00 00 00")},
      {"abcd", 4, Hex("61 00 62 00")},
      {"abc", 3, Hex("61 00 62")},  // a cut can split a unit
      {"", 2, Hex("00 00")},
      {"ab", 0, ""},
      {"中", 4, Hex("2d 4e 00 00")},
      {"\xF0\x9F\x98\x80", 4, Hex("3d d8 00 de")},  // a surrogate pair
      // Longer than one 16-byte block, so the wide ASCII path and its tail both run.
      {"0123456789abcdefgh", 38, "0\0"s "1\0"s "2\0"s "3\0"s "4\0"s "5\0"s "6\0"s "7\0"s "8\0"s "9\0"s "a\0"s "b\0"s
                                     "c\0"s "d\0"s "e\0"s "f\0"s "g\0"s "h\0"s "\0\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::UTF8ToUTF16(c.text, c.backLength), c.expected) << c.text;
  // Without a length one zero unit ends the text, so even an empty string gives two bytes.
  EXPECT_EQ(Util::UTF8ToUTF16("ab"), Hex("61 00 62 00 00 00"));
  EXPECT_EQ(Util::UTF8ToUTF16(""), Hex("00 00"));
  EXPECT_THROW(Util::UTF8ToUTF16("ab", -1), ScriptError);
}

// Bytes that begin a valid sequence are replaced together, while a byte that cannot continue one
// starts a new replacement. E4 B8 is a good beginning and gives one; in ED A0 80 the A0 may not
// follow ED, so all three bytes count separately. Literals such as "\xFF" "b" are split because
// the hex escape would otherwise take in the b.
TEST(UtilUtf16, BadUtf8BecomesOneReplacementPerBadSequence) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE4\xB8", u"\uFFFD"},               // a truncated sequence is one replacement
      {"\xE4\xB8" "a", u"\uFFFDa"},
      {"\x80\x80", u"\uFFFD\uFFFD"},         // each stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"0123456789abcdef\xFF", u"0123456789abcdef\uFFFD"},
  };
  for (const auto& [utf8, units] : cases) EXPECT_EQ(Corvid::Utf16::ToUtf16(utf8), units) << utf8;
  // Validity needs its own check, since a genuine U+FFFD in the input and a replaced bad sequence
  // look the same after conversion.
  EXPECT_FALSE(Corvid::Utf16::IsValidUtf8("\xE4\xB8"));
  EXPECT_TRUE(Corvid::Utf16::IsValidUtf8("\xEF\xBF\xBD中"));
}

// The two trimming passes run once each, so a NUL uncovered by the white-space pass stays in the
// text. The last row is ten units, 20 bytes, which puts its non-ASCII letter beyond the first
// 16-byte block.
TEST(UtilUtf16, DecodesTrimmedText) {
  const std::pair<std::string, std::string> cases[] = {
      {Hex("61 00 62 00 00 00 00 00"), "ab"},
      {Hex("00 00 20 00 61 00 20 00 00 00"), "a"},          // NULs off, then spaces off
      {Hex("20 00 00 00 61 00"), "\0a"s},                    // white space first hides an inner NUL
      {Hex("00 30 2d 4e 87 65 00 30"), "中文"},              // ideographic spaces are white space
      {Hex("61 00 62"), "a"},                                // an odd last byte is ignored
      {Hex("3d d8 00 de"), "\xF0\x9F\x98\x80"},
      {Hex("3d d8 61 00"), "\xEF\xBF\xBD" "a"},             // an unpaired high surrogate
      {Hex("00 de"), "\xEF\xBF\xBD"},                        // a lone low surrogate
      {Hex("3d d8"), "\xEF\xBF\xBD"},
      {"", ""},
      {std::string(40, '\0'), ""},
      {Hex("30 00 31 00 32 00 33 00 34 00 35 00 36 00 37 00 38 00 e9 00"), "012345678\xC3\xA9"},
  };
  // Both decoders must agree on every row, including malformed input.
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Util::UTF16ByteArrayToString(bytes), text);
    EXPECT_EQ(Util::ByteArrayUnicodeString(bytes), text);
  }
}

TEST(UtilUtf16, RoundTripsThroughTheFieldForm) {
  const std::string text = "Hall 大厅 \xF0\x9F\x98\x80 room-12345678901234567890";
  // The text is 36 units, 72 bytes, so a field of 200 holds it whole and the decoder strips the
  // remaining 128 zero bytes. The form without a length adds no terminator.
  EXPECT_EQ(Util::UTF16ByteArrayToString(Util::UTF8ToUTF16(text, 200)), text);
  EXPECT_EQ(Util::UTF16ByteArrayToString(Util::StringToUnicodeByteArray(text)), text);
}

TEST(UtilBytes, MissingDataWarnsAndGivesEmpty) {
  for (auto decode : {&Util::UTF16ByteArrayToString, &Util::ByteArrayUnicodeString, &Util::ByteArrayToString}) {
    // Created inside the loop so that each decoder's single warning is counted from zero.
    LogCapture log;
    EXPECT_EQ(decode(std::nullopt), "");
    EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "data is null!"), 1u);
  }
}

// White space is judged on whole characters: in E2 E3 80 80 the last three bytes form an
// ideographic space and are trimmed, leaving the stray E2 to be replaced.
TEST(UtilBytes, Utf8DecodingTrimsAndReplaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab\0\0\0"s, "ab"},
      {"\0 ab \0"s, "ab"},
      {" \0ab"s, "\0ab"s},
      {"\xE3\x80\x80" "ab\xC2\xA0", "ab"},       // ideographic and no-break spaces
      {"a\xFF", "a\xEF\xBF\xBD"},
      {"\xE2\xE3\x80\x80", "\xEF\xBF\xBD"},     // a bad lead before a trailing space
      {"\x80\x80\x80\x80 ", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Util::ByteArrayToString(bytes), text);
}

TEST(UtilBytes, StringToByteArrays) {
  EXPECT_EQ(Util::StringToUnicodeByteArray("a中"), Hex("61 00 2d 4e"));
  EXPECT_EQ(Util::StringToByteArray("a中"), "a中");
  EXPECT_EQ(Util::StringToByteArray("a\xFF"), "a\xEF\xBF\xBD");

  EXPECT_EQ(Util::StringToUnicodeByteArray("ab", 6), Hex("61 00 62 00 00 00"));
  EXPECT_EQ(Util::StringToUnicodeByteArray("ab", 4), Hex("61 00 62 00"));
  // A missing string is encoded like an empty one, giving only padding.
  EXPECT_EQ(Util::StringToUnicodeByteArray(std::nullopt, 3), Hex("00 00 00"));
  EXPECT_EQ(Util::StringToUnicodeByteArray("", 0), "");
  EXPECT_EQ(Util::StringToByteArray("中", 5), "中\0\0"s);
  EXPECT_EQ(Util::StringToByteArray(std::nullopt, 2), "\0\0"s);
  // The sized forms throw when the text does not fit, where UTF8ToUTF16 cuts: "ab" needs 4 bytes
  // as UTF-16 and "中" needs 3 as UTF-8.
  EXPECT_THROW(Util::StringToUnicodeByteArray("ab", 3), ScriptError);
  EXPECT_THROW(Util::StringToByteArray("中", 2), ScriptError);
  EXPECT_THROW(Util::StringToByteArray("", -1), ScriptError);
}

// Everything from the first NUL on is lost, unlike in the decoders, which keep an inner NUL: "
// ab\0cd " gives "ab", and a leading NUL leaves nothing.
TEST(UtilBytes, TrimCutsAtTheFirstNul) {
  const std::pair<std::string, std::string> cases[] = {
      {" ab\0cd "s, "ab"}, {"\0ab"s, ""}, {"  ab  ", "ab"}, {"\t\r\n", ""}, {"ab\0"s, "ab"}, {"\0 ab"s, ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::TrimByteString(in), out);
}

TEST(UtilBytes, FrontBytesAndTheRest) {
  struct Case {
    int size;
    // An empty string and nullopt are different answers: taking 3 of 3 bytes leaves no rest at
    // all, not an empty one, and asking for 4 gives neither part.
    std::optional<std::string> front, rest;
  };
  const Case cases[] = {
      {0, "", "abc"}, {1, "a", "bc"}, {2, "ab", "c"}, {3, "abc", std::nullopt}, {4, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::GetFrontBytes("abc", c.size), c.front) << c.size;
    EXPECT_EQ(Util::GetRidOfFrontBytes("abc", c.size), c.rest) << c.size;
  }
  // NUL counts as an ordinary byte here and does not end the data.
  EXPECT_EQ(Util::GetFrontBytes("a\0b"s, 3), "a\0b"s);
  // A negative size is an error, while one that is too large only gives nullopt.
  EXPECT_THROW(Util::GetFrontBytes("abc", -1), ScriptError);
  EXPECT_THROW(Util::GetRidOfFrontBytes("abc", -1), ScriptError);
}

}  // namespace
}  // namespace corvid::test
