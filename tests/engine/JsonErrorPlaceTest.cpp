#include "engine/JsonErrorPlace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kiln {
namespace {

TEST(PlaceOfOffset, CountsLinesAndCharacters) {
  const struct {
    std::string_view text;
    size_t offset, line, column;
  } cases[] = {
      {"", 0, 1, 1},
      {"abc", 2, 1, 3},
      {"ab\ncd", 3, 2, 1},
      {"ab\ncd", 4, 2, 2},
      {"a\r\nb", 3, 2, 1},      // "\r\n" is one break
      {"a\rb", 2, 2, 1},        // so is a lone "\r"
      {"\xC3\xA9\xC3\xA9x", 4, 1, 3},  // "éé": two characters, four bytes
      {"ab", 99, 1, 3},         // past the end: the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " @" + std::to_string(c.offset));
    const TextPlace place = PlaceOfOffset(c.text, c.offset);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.column, c.column);
  }
}

// The place is where the text stops being JSON, as a reader would point at it.
TEST(JsonSyntaxError, PlacesTheFault) {
  const struct {
    std::string_view text;
    std::string place;
  } cases[] = {
      {"{\"a\": 1,, \"b\": 2}", "line 1, column 9: "},
      {"{\n  \"a\" 1\n}", "line 2, column 7: "},
      {"{\"a\": [1, 2}", "line 1, column 12: "},
      {"{\"a\": 1}\n x", "line 2, column 2: "},
      {"{\"a\":\n  01}", "line 2, column 3: "},
      {"{\"name\": \n", "line 2, column 1: "},  // cut short: the end
      {"{\"a\": \"open", "line 1, column 12: "},  // an unclosed string: the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    const auto error = parser.parse(c.text.data(), c.text.size()).get(doc);
    ASSERT_NE(error, simdjson::SUCCESS);
    const std::string message = JsonSyntaxError(c.text, error);
    EXPECT_THAT(message, testing::StartsWith(c.place));
    EXPECT_THAT(message, testing::EndsWith(simdjson::error_message(error)));
  }
}

}  // namespace
}  // namespace kiln
