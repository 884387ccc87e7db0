/*
 * Checks DataParse's MD5 hex text against known digests, and which texts it takes for a signed
 * 32-bit integer.
 */
#include <gtest/gtest.h>

#include "net/DataParse.h"

namespace {

TEST(DataParseText, Md5HexAndIntegerTexts) {
  EXPECT_EQ(DataParse::Encrypt(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(DataParse::Encrypt("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DataParse::Encrypt("中"), "aed1dfbc31703955e64806b799b67645");
  // Outer blanks and a leading sign pass, a blank behind the sign does not; 2147483648 is one too
  // large.
  struct Case {
    const char* text;
    bool integer;
  } cases[] = {{"12", true},          {"-2147483648", true}, {"2147483647", true}, {" 7 ", true},
               {"+3", true},          {"2147483648", false}, {"", false},          {"x1", false},
               {"1.5", false},        {"- 1", false},        {"  ", false}};
  for (const auto& c : cases) EXPECT_EQ(DataParse::IsFacesDefined(c.text), c.integer) << '"' << c.text << '"';
}

}  // namespace
