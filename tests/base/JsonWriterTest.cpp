/*
 * Checks the exact text JsonWriter builds from chained calls that open, fill and close containers,
 * with Take handing over the result. The first test compares the layouts character by character;
 * the second also sends escaped strings back through JsonReader, so that writer and parser must
 * agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace corvid::test {
namespace {

using Corvid::JsonWriter;
using Layout = JsonWriter::Layout;

// The commas go between items only: never after a key, never before the first item, in every layout.
TEST(JsonWriterTest, ContainersAreLaidOutAsAsked) {
  struct Case {
    const char* name;
    std::string (*write)();
    const char* text;
  };
  const Case cases[] = {
      {"empty containers", [] { return JsonWriter().BeginObject().Key("a").BeginArray().EndArray().Key("b").BeginObject().EndObject().EndObject().Take(); },
       R"({"a":[],"b":{}})"},
      {"nested after keys", [] {
         JsonWriter w;
         w.BeginObject().Key("n").Int(1).Key("list").BeginArray().BeginObject().Key("x").Bool(true).EndObject();
         w.BeginObject().EndObject().EndArray().Key("s").String("t").EndObject();
         return w.Take();
       }, R"({"n":1,"list":[{"x":true},{}],"s":"t"})"},
      {"spaced", [] { return JsonWriter().BeginArray(Layout::Spaced).String("a").String("b").BeginArray().Int(1).Int(2).EndArray().EndArray().Take(); },
       R"(["a", "b", [1,2]])"},
      {"lines", [] {
         JsonWriter w;
         // Lines breaks after the opening bracket and after each comma, but not before the closing
         // bracket. It holds for this array only: the objects inside and the members after it stay
         // compact, and the final newline comes from EndLine.
         w.BeginObject().Key("bundles").BeginArray(Layout::Lines);
         w.BeginObject().Key("id").Int(0).EndObject().BeginObject().Key("id").Int(1).EndObject();
         return w.EndArray().Key("v").Int(2).EndObject().EndLine().Take();
       }, "{\"bundles\":[\n{\"id\":0},\n{\"id\":1}],\"v\":2}\n"},
      {"lines, empty", [] { return JsonWriter().BeginArray(Layout::Lines).EndArray().Take(); }, "[]"},
      {"number limits", [] {
         // No single 64-bit type holds both limits, hence Int for the lowest and UInt for the
         // highest.
         return JsonWriter().BeginArray().Int(std::numeric_limits<int64_t>::min()).UInt(std::numeric_limits<uint64_t>::max()).Int(0).EndArray().Take();
       }, "[-9223372036854775808,18446744073709551615,0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.write(), c.text) << c.name;
}

// Whatever the text holds, a JSON parser reads back exactly that text, and printable characters
// (UTF-8 included) are written as they are.
TEST(JsonWriterTest, StringsReadBackUnchanged) {
  struct Case {
    std::string text;
    const char* written;
  };
  // The text with a zero byte is given its length, 13, because construction from the bare literal
  // would stop after "nul". That literal is split since "\x07" followed directly by "e" would be
  // read as one longer hex escape.
  const Case cases[] = {
      {"plain/path_1.png", R"("plain/path_1.png")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir\\", R"("C:\\dir\\")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0bell\x07" "esc\x1f", 13), R"("nul\u0000bell\u0007esc\u001f")"},
      {"确定 – ok", "\"确定 – ok\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    // The same text serves as key and as value, so both ways of writing a string are checked for
    // escaping.
    const std::string json = JsonWriter().BeginObject().Key(c.text).String(c.text).EndObject().Take();
    EXPECT_EQ(json, "{" + std::string(c.written) + ":" + c.written + "}");
    simdjson::dom::parser parser;
    Corvid::JsonReader reader;
    simdjson::dom::object object;
    // ASSERT, because without a parsed object there is nothing for the loop below to compare.
    ASSERT_TRUE(reader.Document(parser, json, "the text", object)) << reader.error();
    for (auto [key, value] : object) {
      std::string read;
      EXPECT_TRUE(reader.String(value, "value", read));
      EXPECT_EQ(key, c.text);
      EXPECT_EQ(read, c.text);
    }
  }
}

}  // namespace
}  // namespace corvid::test
