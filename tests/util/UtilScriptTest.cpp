/*
 * Runs short Lua chunks against Corvid.Util to check the binding layer: argument conversion,
 * choice of overload, optional arguments, and the shape of results. The fixture starts a script
 * host and stores the table under the global name U, on which the later chunks rely. Run turns the
 * outcome into text, "ok:" with the returned value or "error:" with the message, so both tests
 * compare plain strings. The chunks of one test share one Lua state.
 */
#include <gtest/gtest.h>

#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// A new host for each test keeps Lua globals from leaking between tests. The log is declared first
// and so outlives the host.
class UtilScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT rather than EXPECT: a fatal failure in SetUp skips the test body, which could do
    // nothing useful without a running host.
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.Run("U = Corvid.Util"), "ok:nil");
  }
  LogCapture log;
  ScriptHost host;
};

// Successful calls, including those with left-out arguments. Out parameters become extra results:
// isNumberic returns the flag and then the number. GetCnEnSubString works with a dot on the table
// and with a colon on an object from New.
TEST_F(UtilScript, CallsReachTheOperations) {
  // Some rows need care. A float 2.35 widened to a Lua number is not exactly 2.35, hence the
  // tolerance. Whole arguments to Random leave out the upper bound, so Random(1, 3) gives 1 or 2.
  // Index 6 wraps to field 2 of the packed number and gives 3. In UTF-16 'ab' takes four bytes,
  // and length 6 adds two zeros. The time zone is not fixed here, so the rows avoid exact clock
  // readings: the epoch may fall in 1969 west of UTC, and 19 is the length of a stamp like
  // 1970/01/01/08:00:00.
  const std::pair<const char*, const char*> cases[] = {
      {"return U.Int(2.5)", "ok:2"},
      {"return U.Int(true) + U.Int(nil) + U.Int()", "ok:1"},
      {"return U.Long('-12')", "ok:-12"},
      {"return math.abs(U.Float(2.345) - 2.35) < 1e-6", "ok:true"},
      {"return U.Random(4, 4)", "ok:4"},
      {"local r = U.Random(1, 3) return r == 1 or r == 2", "ok:true"},
      {"return U.Random(0.5, 0.5)", "ok:0.5"},
      {"local t = U.getHashtable() t.k = 1 return type(t) .. next(t)", "ok:tablek"},
      {"return U.getHashtable() ~= U.getHashtable()", "ok:true"},
      {"return U.GetPositionNValue(6, 1)", "ok:1"},
      {"return U.GetActivityBuyCount(1 + 2 * 65536 + 3 * 2^32 + 4 * 2^48, 6)", "ok:3"},
      {"return U.MoneyFormat(7654321)", "ok:7,654,321"},
      {"local ok, v = U.isNumberic('0123') return tostring(ok) .. v", "ok:true123"},
      {"local ok, v = U.isNumberic('1a') return tostring(ok) .. v", "ok:false-1"},
      {"return U.CmycurD(101)", "ok:一百零一"},
      {"return U.CmycurD('1010')", "ok:一千零一十"},
      {"return U.CmycurD('abc')", "ok:"},
      {"return U.Uid('guest_12_345')", "ok:345"},
      {"return U.IsChineseChar('中') and U.IsChineseChar(0x4E00) and not U.IsChineseChar('中文')", "ok:true"},
      {"return U.IsChineseString('中文')", "ok:true"},
      {"return U.New():GetCnEnSubString('abcdefghij', 8)", "ok:abcde..."},
      {"return U.GetCnEnSubString('中文字符测试', 8)", "ok:中文..."},
      {"return U.CheckIDCard('11010519491231002x')", "ok:true"},
      {"return U.UTF8ToUTF16('ab', 6) == 'a\\0b\\0\\0\\0'", "ok:true"},
      {"return U.UTF8ToUTF16('ab') == 'a\\0b\\0\\0\\0'", "ok:true"},
      {"return U.UTF16ByteArrayToString('a\\0b\\0\\0\\0\\0\\0')", "ok:ab"},
      {"return U.ByteArrayUnicodeString(nil)", "ok:"},
      {"return U.ByteArrayToString(' ab\\0\\0')", "ok:ab"},
      {"return #U.StringToUnicodeByteArray('ab', 8)", "ok:8"},
      {"return #U.StringToUnicodeByteArray(nil, 2)", "ok:2"},
      {"return U.StringToByteArray('ab', 3) == 'ab\\0'", "ok:true"},
      {"return U.TrimByteString(' ab\\0cd ')", "ok:ab"},
      {"return U.GetFrontBytes('abc', 3)", "ok:abc"},
      {"return U.GetRidOfFrontBytes('abc', 3)", "ok:nil"},
      {"return U.GetTime() > 1.6e12 and U.GetCurrentTime() > 1.6e12", "ok:true"},
      {"local t = U.GetTime('1234567890') return U.ConvertDateTimeInt(t)", "ok:1234567890"},
      {"local t = U.GetTime('0') return t.year >= 1969 and t.month ~= nil and t.sec == 0", "ok:true"},
      {"return U.GetTime('0', 'later', nil).sec", "ok:0"},
      {"return #U.GetTimeString('0')", "ok:19"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(host.Run(code), expected) << code;
}

// Errors come from two levels: the binding refuses missing, mistyped or oversized arguments, and
// the operations refuse values they cannot use. Both have to arrive as Lua errors.
TEST_F(UtilScript, BadCallsRaiseScriptErrors) {
  // Limits follow the C++ types: 2^40 is too big for a 32-bit bound of Random, 2^70 for the 64-bit
  // MoneyFormat, and -1 for the unsigned number whose bits are read. Text that exceeds the
  // requested length is refused, not cut: 'abc' needs six bytes in UTF-16 and gets two. Table
  // errors name the field at fault.
  const std::pair<const char*, const char*> cases[] = {
      {"U.Int({})", "cannot convert"},
      {"U.Int('abc')", "Int: input string was not in a correct format"},
      {"U.Long(2^64)", "too large or too small"},
      {"U.Float()", "number expected"},
      {"U.Float({})", "number expected"},
      {"U.Random()", "number expected"},
      {"U.Random(1)", "number expected"},
      {"U.Random(1, 'a')", "number expected"},
      {"U.Random(1, 2^40)", "number out of range"},
      {"U.Random(5, 1)", "min must not be greater than max"},
      {"U.Random(5.5, 1)", "min must not be greater than max"},
      {"U.GetPositionNValue()", "number expected"},
      {"U.GetPositionNValue(-1, 0)", "number out of range"},
      {"U.GetActivityBuyCount('a', 1)", "number expected"},
      {"U.MoneyFormat()", "number expected"},
      {"U.MoneyFormat(2^70)", "number out of range"},
      {"U.isNumberic()", "string expected"},
      {"U.isNumberic('99999999999')", "too large or too small"},
      {"U.CmycurD()", "takes 0 arguments"},
      {"U.CmycurD({})", "expected"},
      {"U.Uid()", "string expected"},
      {"U.IsChineseChar()", "takes 0 arguments"},
      {"U.IsChineseChar({})", "expected"},
      {"U.IsChineseString(nil)", "string expected"},
      {"U.GetCnEnSubString()", "string expected"},
      {"U.New():GetCnEnSubString('a')", "number expected"},
      {"U.GetCnEnSubString(nil, 3)", "string expected"},
      {"U.CheckIDCard()", "string expected"},
      {"U.UTF8ToUTF16()", "takes 0 arguments"},
      {"U.UTF8ToUTF16('a', -1)", "backLength must not be negative"},
      {"U.UTF8ToUTF16('a', 'b')", "number expected"},
      {"U.UTF8ToUTF16({}, 1)", "string expected"},
      {"U.UTF16ByteArrayToString({})", "string expected"},
      {"U.StringToUnicodeByteArray()", "takes 0 arguments"},
      {"U.StringToUnicodeByteArray('abc', 2)", "more than 2"},
      {"U.StringToByteArray(nil, -1)", "length must not be negative"},
      {"U.TrimByteString()", "string expected"},
      {"U.GetFrontBytes('abc')", "number expected"},
      {"U.GetFrontBytes('abc', -1)", "size must not be negative"},
      {"U.GetRidOfFrontBytes(nil, 1)", "string expected"},
      {"U.GetTime({})", "string expected"},
      {"U.GetTime('x')", "GetTime: input string was not in a correct format"},
      {"U.GetTimeString()", "string expected"},
      {"U.GetTimeString('1.5')", "GetTimeString: input string"},
      {"U.ConvertDateTimeInt()", "table expected"},
      {"U.ConvertDateTimeInt({})", "field 'year'"},
      {"U.ConvertDateTimeInt({year = 2023, month = 2, day = 30})", "not a valid date-time"},
      {"U.ConvertDateTimeInt({year = 'a', month = 1, day = 1})", "field 'year': number expected"},
      {"U.ConvertDateTimeInt({year = 2023.5, month = 1, day = 1})", "whole number expected"},
  };
  // Only a fragment is compared, so the wording around it may change without breaking the row.
  for (const auto& [code, fragment] : cases) {
    const std::string result = host.Run(code);
    // rfind with position 0 can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(result.rfind("error:", 0), 0u) << code << " -> " << result;
    EXPECT_NE(result.find(fragment), std::string::npos) << code << " -> " << result;
  }
  EXPECT_EQ(host.Run("return 1 + 1"), "ok:2");  // the state is still usable
}

}  // namespace
}  // namespace corvid::test
