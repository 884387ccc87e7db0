/*
 * Checks the number helpers of Util: conversion from Lua values, bounded random numbers, bit
 * fields, digit grouping, digit-only parsing and amounts worded in Chinese. The tests use no
 * fixture and hand nothing to one another, so they can run in any order. They walk tables of
 * inputs and print the input or its name on failure. Where a helper has to refuse an input, the
 * tables fix the manner too: a ScriptError, a false result or an empty text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "base/ScriptError.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::ScriptError;
using Corvid::Util;
using LuaBind::Value;

// One row is checked against both Int and Long, so expected is 64 bits wide although the values
// here also fit 32.
struct IntCase {
  const char* name;
  Value value;
  int64_t expected;
};

// Numbers round to the nearest whole, halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
// -2.5 gives -2. Texts may have spaces around them and one sign.
TEST(UtilInt, ConvertsNumbersBooleansTextsAndNil) {
  const IntCase cases[] = {
      {"nil", Value(), 0},
      {"true", Value(true), 1},
      {"false", Value(false), 0},
      {"fraction down", Value(2.4), 2},
      {"fraction up", Value(2.6), 3},
      {"half to even down", Value(2.5), 2},
      {"half to even up", Value(3.5), 4},
      {"negative half", Value(-2.5), -2},
      {"text", Value("42"), 42},
      {"signed text with spaces", Value(" -17 "), -17},
      {"plus sign", Value("+8"), 8},
      {"int min text", Value("-2147483648"), std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::Int(c.value), c.expected) << c.name;
    EXPECT_EQ(Util::Long(c.value), c.expected) << c.name;
  }
}

// A text must already be whole: "1.5" is refused, while the number 2.4 is rounded. 2147483647.5 +
// 1 is 2147483648.5, which rounds to 2147483648, one past the 32-bit maximum.
TEST(UtilInt, RejectsWhatIsNoIntegerOrDoesNotFit) {
  const Value bad[] = {Value("abc"), Value("1.5"), Value(""), Value("+-3"), Value("2147483648"),
                       Value(2147483647.5 + 1), Value(std::nan(""))};
  for (const auto& v : bad) EXPECT_THROW(Util::Int(v), ScriptError) << v.string();
  EXPECT_EQ(Util::Long(Value("2147483648")), 2147483648LL);
  // This is -2^53; up to that size a double holds each whole number exactly, so no digit may be
  // lost.
  EXPECT_EQ(Util::Long(Value(-9007199254740992.0)), -9007199254740992LL);
  // Both forms, text and double, stand for 2^63, one more than the largest int64_t.
  EXPECT_THROW(Util::Long(Value("9223372036854775808")), ScriptError);
  EXPECT_THROW(Util::Long(Value(9223372036854775808.0)), ScriptError);
}

TEST(UtilFloat, RoundsTheFloatsExactValueAtTwoDecimalsHalvesToEven) {
  const std::pair<double, float> cases[] = {
      {1.005, 1.0f},     // the float lies below 1.005
      {2.345, 2.35f},    // the float lies above 2.345
      {0.125, 0.12f},    // an exact half goes to even
      {0.375, 0.38f},
      {-2.345, -2.35f},
      {7, 7.0f},
      {123.456, 123.46f},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::Float(in), out) << in;
  // Beyond the float range the result is infinity, not a ScriptError as with Int and Long.
  EXPECT_TRUE(std::isinf(Util::Float(1e300)));
}

// The two overloads differ at the top: the integer one leaves out its upper bound, the float one
// may return it.
TEST(UtilRandom, StaysInsideItsBounds) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int r = Util::Random(-2, 3);
    ASSERT_GE(r, -2);
    ASSERT_LT(r, 3);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 5u);  // every value of the range comes up
  // Equal bounds return that value, although a range without its upper bound would be empty here.
  EXPECT_EQ(Util::Random(7, 7), 7);
  EXPECT_EQ(Util::Random(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1),
            std::numeric_limits<int32_t>::min());
  for (int i = 0; i < 2000; ++i) {
    const float f = Util::Random(0.5f, 0.75f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 0.75f);
  }
  EXPECT_EQ(Util::Random(1.5f, 1.5f), 1.5f);
  EXPECT_THROW(Util::Random(3, 2), ScriptError);
  EXPECT_THROW(Util::Random(3.0f, 2.0f), ScriptError);
}

// Bits 63, 5 and 0 are set. Indexes from 64 on wrap round: 64 reads bit 0, 69 bit 5 and 70 the
// clear bit 6. A negative index does not wrap: -1 gives 0 although bit 63 is set.
TEST(UtilBits, PositionAndBuyCountFields) {
  const uint64_t value = (uint64_t{1} << 63) | (uint64_t{1} << 5) | 1;
  const std::pair<int, int> bits[] = {{0, 1}, {1, 0}, {5, 1}, {63, 1}, {64, 1}, {69, 1}, {70, 0}, {-1, 0}};
  for (const auto& [index, expected] : bits) EXPECT_EQ(Util::GetPositionNValue(value, index), expected) << index;
  EXPECT_EQ(Util::GetPositionNValue(2, -7), 1);  // a negative index tests bit 1

  // Four 16-bit fields hold 1, 2, 3 and 4 from the low end. The index wraps by fours, here for
  // negatives too: 6 reads field 2 and gives 3, -1 reads field 3 and gives 4.
  const uint64_t info = 1 | (uint64_t{2} << 16) | (uint64_t{3} << 32) | (uint64_t{4} << 48);
  const std::pair<int, uint64_t> fields[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {6, 3}, {7, 4}, {-1, 4}};
  for (const auto& [index, expected] : fields) EXPECT_EQ(Util::GetActivityBuyCount(info, index), expected) << index;
  // With all bits set, the top field must come back as plain 65535, without sign extension.
  EXPECT_EQ(Util::GetActivityBuyCount(~uint64_t{0}, 3), 0xFFFFu);
}

TEST(UtilMoneyFormat, GroupsDigitsInThrees) {
  // The smallest int64_t has no positive counterpart, so code that negates first and groups
  // afterwards would overflow on the last row.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"}, {7654321, "7,654,321"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(Util::MoneyFormat(n), text);
}

TEST(UtilIsNumberic, DigitsOnlyAndWithinInt32) {
  const std::pair<const char*, int> yes[] = {{"0", 0}, {"007", 7}, {"2147483647", 2147483647}};
  for (const auto& [text, value] : yes) {
    int result = 0;
    EXPECT_TRUE(Util::isNumberic(text, result)) << text;
    EXPECT_EQ(result, value);
  }
  for (const char* text : {"", "-1", "+1", " 1", "1 ", "1.0", "12a", "١٢"}) {
    // Starting from 0 shows that the -1 checked below was written by the call itself.
    int result = 0;
    EXPECT_FALSE(Util::isNumberic(text, result)) << text;
    EXPECT_EQ(result, -1);
  }
  // Digits that exceed int32_t are an error of their own: the call throws instead of returning
  // false.
  int result = 0;
  EXPECT_THROW(Util::isNumberic("2147483648", result), ScriptError);
  EXPECT_THROW(Util::isNumberic("99999999999999999999", result), ScriptError);
}

// Fraction and sign are dropped, so 3.99 reads as three and -5 as five. A run of zeros between
// digits is read as a single 零, as in 100000001. From 10^13 on the result is the overflow word,
// not an exception.
TEST(UtilCmycurD, WordsTheWholePart) {
  const std::pair<double, const char*> cases[] = {
      {0, "零整"},
      {0.7, "零整"},
      {3.99, "三"},
      {-5, "五"},
      {10, "一十"},
      {101, "一百零一"},
      {1010, "一千零一十"},
      {10000, "一万"},
      {100010, "一十万零一十"},
      {12345678, "一千二百三十四万五千六百七十八"},
      {100000001, "一亿零一"},
      {110000000, "一亿一千万"},  // the chosen reading: the ten-thousands unit stays
      {100100000, "一亿零一十万"},
      {1234567890, "一十二亿三千四百五十六万七千八百九十"},
      {1000000000000, "一万亿"},
      {9999999999999, "九万九千九百九十九亿九千九百九十九万九千九百九十九"},
      {10000000000000, "溢出"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(Util::CmycurD(n), text) << n;
}

// Unreadable text gives an empty string, where Int would throw. Forms such as "inf", "nan" and
// "0x10", which strtod accepts, count as unreadable here; "1e3" and ".5" are numbers.
TEST(UtilCmycurD, ReadsATextOrGivesEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {"101", "一百零一"}, {" 3.99 ", "三"}, {"-5", "五"}, {"1e3", "一千"}, {".5", "零整"},
      {"abc", ""},       {"", ""},         {"12x", ""},  {"inf", ""},   {"nan", ""}, {"0x10", ""},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(Util::CmycurD(std::string_view(text)), words) << text;
}

}  // namespace
}  // namespace corvid::test
