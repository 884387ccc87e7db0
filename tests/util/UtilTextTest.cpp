/*
 * Covers the text helpers of Util: the tail of an id, tests for Chinese characters, shortening by
 * display width, and validation of identity card numbers. The inputs are UTF-8 and mix one-byte
 * with multi-byte characters, because widths and positions must not be counted in bytes. The card
 * check also reports through the log, so its test reads the return value and the captured messages
 * together.
 */
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::Util;

// Without an underscore the whole text comes back; with one at the end, nothing is left.
TEST(UtilText, UidKeepsWhatFollowsTheLastUnderscore) {
  EXPECT_EQ(Util::Uid("guest_12_345"), "345");
  EXPECT_EQ(Util::Uid("12345"), "12345");
  EXPECT_EQ(Util::Uid("trailing_"), "");
}

// The range runs from 4E00 to 9FA5 with both ends included; the code points just outside it are
// refused.
TEST(UtilText, ChineseCharactersAreTheUnifiedIdeographBlock) {
  EXPECT_TRUE(Util::IsChineseChar(u'\u4E00'));
  EXPECT_TRUE(Util::IsChineseChar(u'\u9FA5'));
  EXPECT_FALSE(Util::IsChineseChar(u'\u4DFF'));
  EXPECT_FALSE(Util::IsChineseChar(u'\u9FA6'));
  EXPECT_FALSE(Util::IsChineseChar(u'a'));

  // A string passes if it is not empty and all its characters lie in the range. Full-width
  // punctuation, a four-byte character and a cut-off byte sequence give false, not an error.
  const std::pair<const char*, bool> strings[] = {
      {"中文", true}, {"", false}, {"中a", false}, {"中，", false}, {"\xF0\xA0\x80\x80", false}, {"\xE4\xB8", false}};
  for (const auto& [s, expected] : strings) EXPECT_EQ(Util::IsChineseString(s), expected) << s;
}

// A Chinese character counts 2 and an ASCII one 1. Text that fits is returned whole; otherwise the
// dots take 3 of the width. With width 8, 5 remain: 中文 uses 4, and a third character would need 6,
// so the result is 中文... with one column unused.
TEST(UtilText, CnEnSubStringCutsByGbWidth) {
  struct Case {
    const char* str;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdefghij", 8, "abcde..."},
      {"abcdefgh", 8, "abcdefgh"},
      {"中文字符测试", 8, "中文..."},
      {"abcd", 3, "..."},
      {"abcd", -5, "..."},       // below 4 counts as 3
      {"ab", 3, "ab"},
      {"a中b文c字d", 6, "a中..."},
      {"", 8, ""},
      {"中文字符", 8, "中文字符"},
      {"ab中文字符", 8, "ab中..."},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::GetCnEnSubString(c.str, c.length), c.expected) << c.str << " " << c.length;
}

// The steps run in the order digits, province, birthday, check character, and the first failure
// ends the check. Only the 18-character form has a check character, which may be x in either case;
// the 15-digit form has a two-digit year, with 49 read as 1949.
TEST(UtilText, IdCardNumbersPassOrLogTheFailedStep) {
  struct Case {
    const char* id;
    bool valid;
    const char* message;  // logged at info level, or nullptr
  };
  const Case cases[] = {
      {"11010519491231002x", true, nullptr},
      {"11010519491231002X", true, nullptr},
      {"440301199001011234", true, nullptr},
      {"110105200002290013", true, nullptr},   // a leap day
      {"110105491231002", true, nullptr},      // 15 digits, born 1949-12-31
      {"11010519491231002", false, nullptr},   // other lengths are just false
      {"", false, nullptr},
      {"1101051949123100a2", false, "身份证数字验证不通过"},
      {"01010519491231002x", false, "身份证数字验证不通过"},  // below 10^16
      {"1101051949123100x2", false, "身份证数字验证不通过"},
      {"11010519491231002y", false, "身份证数字验证不通过"},
      {"中01051949123100234", false, "身份证数字验证不通过"},
      {"99010519491231002x", false, "身份证省份验证不通过"},
      {"110105190002290013", false, "身份证生日验证不通过"},  // 1900 is no leap year
      {"110105194913310023", false, "身份证生日验证不通过"},
      {"110105194912310021", false, "身份证检验码验证不通过"},
      {"010105491231002", false, "身份证数字验证不通过"},
      {"10010549123100x", false, "身份证数字验证不通过"},
      {"990105491231002", false, "身份证省份验证不通过"},
      {"110105490229002", false, "身份证生日验证不通过"},  // 1949 is no leap year
  };
  for (const auto& c : cases) {
    // A new capture for each row, so the message count below belongs to this number alone.
    LogCapture log;
    EXPECT_EQ(Util::CheckIDCard(c.id), c.valid) << c.id;
    const auto messages = log.messages();
    if (c.message) {
      // Must be fatal: the next lines index messages[0], which an empty list does not have.
      ASSERT_EQ(messages.size(), 1u) << c.id;
      EXPECT_EQ(messages[0].level, kiln::LogLevel::Info);
      EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << c.id << ": " << messages[0].text;
    } else {
      EXPECT_TRUE(messages.empty()) << c.id << ": " << log.Dump();
    }
  }
}

}  // namespace
}  // namespace corvid::test
