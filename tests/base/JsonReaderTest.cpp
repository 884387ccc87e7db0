/*
 * Checks JsonReader through tables of cases, where a row pairs a JSON text or a small read
 * function with the outcome and the error text it must give. Values come from simdjson, and a
 * reader turns them into typed outputs, returning false and keeping a message when it refuses one.
 * That message lasts as long as the reader, so the loops make a new reader for each row. Parsed
 * elements point into their parser, which therefore stays in scope until the row's reads are done.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/JsonReader.h"

namespace corvid::test {
namespace {

using Corvid::JsonReader;

// Parses a value the reads can be given; the parser must outlive it.
simdjson::dom::element Value(simdjson::dom::parser& parser, const char* json) {
  simdjson::dom::element value;
  // get() fills the element only on success and otherwise returns the error code. EXPECT rather
  // than ASSERT, because gtest's ASSERT macros return without a value and this function has to
  // return one.
  EXPECT_EQ(parser.parse(json, std::strlen(json)).get(value), simdjson::SUCCESS) << json;
  return value;
}

// Nested places are named the way the records spell them, and a place is left when its scope ends.
TEST(JsonReaderTest, ErrorsNameTheMemberByItsPath) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; all they need comes in
    // as arguments.
    void (*read)(JsonReader&, simdjson::dom::element);
    const char* error;
  };
  const Case cases[] = {
      {"top level", [](JsonReader& r, simdjson::dom::element v) { bool b = false; r.Bool(v, "offlineMode", b); },
       "offlineMode must be true or false"},
      {"the element itself", [](JsonReader& r, simdjson::dom::element v) {
         // The scope needs a name: a temporary would end with this statement, and the place would
         // be left before the read below.
         const auto scope = r.Enter("bundles", 3);
         simdjson::dom::object o;
         // An empty member name means the entered element itself, so the path ends at "bundles[3]"
         // with no dot after it.
         r.Object(v, "", o);
       }, "bundles[3] must be an object"},
      {"inside a member", [](JsonReader& r, simdjson::dom::element v) {
         const auto scope = r.Enter("AppInfo");
         int32_t n = 0;
         r.Int32(v, "versionCode", n);
       }, "AppInfo.versionCode must be a 32-bit integer"},
      {"two levels of arrays", [](JsonReader& r, simdjson::dom::element v) {
         // Locals are destroyed in reverse order, so the inner place is left before the outer one.
         const auto outer = r.Enter("manifests", 1);
         const auto inner = r.Enter("bundles", 12);
         std::string s;
         r.String(v, "name", s);
       }, "manifests[1].bundles[12].name must be a string"},
      {"after a scope ended", [](JsonReader& r, simdjson::dom::element v) {
         {
           // Entered and left at once: "assets[0]" must leave no trace in the path of the read
           // that follows.
           const auto scope = r.Enter("assets", 0);
         }
         const auto scope = r.Enter("bundles", 2);
         uint32_t n = 0;
         r.UInt32(v, "crc", n);
       }, "bundles[2].crc must be a 32-bit unsigned integer"},
  };
  simdjson::dom::parser parser;
  // None of the reads in the table takes null, so this one value makes every row fail and report
  // its path.
  const simdjson::dom::element value = Value(parser, "null");
  for (const Case& c : cases) {
    JsonReader reader;
    c.read(reader, value);
    EXPECT_EQ(reader.error(), c.error) << c.name;
    // The scopes ended when the row's function returned, so a name is bare again, while the error
    // still holds the path from the moment of failure. A place left behind would show up here, as
    // in "bundles[3].x".
    EXPECT_EQ(reader.Name("x"), "x") << c.name << ": every scope was left";
  }
}

// Each read takes exactly its own range and leaves the output alone when it refuses the value.
TEST(JsonReaderTest, TypedReadsCheckKindAndRange) {
  struct Case {
    const char* json;
    bool (*read)(JsonReader&, simdjson::dom::element, std::string& got);
    const char* got;    // the value read, when the read takes it
    const char* error;  // empty: taken
  };
  const auto i32 = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    // 7 is a marker that no accepted row reads: seeing it afterwards shows that a refused value
    // did not touch the output.
    int32_t n = 7;
    const bool ok = r.Int32(v, "n", n);
    // Copied out whether or not the read succeeded, so the table can check the output of refused
    // values too.
    got = std::to_string(n);
    return ok;
  };
  const auto u32 = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    uint32_t n = 7;
    const bool ok = r.UInt32(v, "n", n);
    got = std::to_string(n);
    return ok;
  };
  const auto i64 = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    int64_t n = 7;
    const bool ok = r.Int64(v, "n", n);
    got = std::to_string(n);
    return ok;
  };
  const auto u64 = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    uint64_t n = 7;
    const bool ok = r.UInt64(v, "n", n);
    got = std::to_string(n);
    return ok;
  };
  const auto strings = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    // The old entry tests two things: a read that succeeds replaces the list instead of adding to
    // it, so [] leaves nothing, and one that fails at the second item of ["a", 2] must not leave
    // the "a" behind.
    std::vector<std::string> list{"old"};
    const bool ok = r.Strings(v, "n", list);
    for (const std::string& s : list) got += s + ";";
    return ok;
  };
  const auto ints = [](JsonReader& r, simdjson::dom::element v, std::string& got) {
    std::vector<int32_t> list{7};
    const bool ok = r.Int32s(v, "n", list);
    for (const int32_t n : list) got += std::to_string(n) + ";";
    return ok;
  };
  // Rows sit on the edges of the ranges: 2147483648 is one more than an int32_t holds, 4294967296
  // one more than a uint32_t, and 9223372036854775808 one more than an int64_t. For the unsigned
  // reads -1 must be refused, not wrapped round to the largest value.
  const Case cases[] = {
      {"-2147483648", i32, "-2147483648", ""},
      {"2147483648", i32, "7", "n must be a 32-bit integer"},
      {"1.5", i32, "7", "n must be a 32-bit integer"},
      {"\"3\"", i32, "7", "n must be a 32-bit integer"},
      {"4294967295", u32, "4294967295", ""},
      {"4294967296", u32, "7", "n must be a 32-bit unsigned integer"},
      {"-1", u32, "7", "n must be a 32-bit unsigned integer"},
      {"-9223372036854775808", i64, "-9223372036854775808", ""},
      {"9223372036854775808", i64, "7", "n must be a 64-bit integer"},
      {"18446744073709551615", u64, "18446744073709551615", ""},
      {"-1", u64, "7", "n must be a 64-bit unsigned integer"},
      {R"(["a", "b"])", strings, "a;b;", ""},
      {"[]", strings, "", ""},
      {R"(["a", 2])", strings, "old;", "n must be an array of strings"},
      {R"("a")", strings, "old;", "n must be an array"},
      {"[1, -2]", ints, "1;-2;", ""},
      {"[1, 2147483648]", ints, "7;", "n must be an array of 32-bit integers"},
      {"[0.5]", ints, "7;", "n must be an array of 32-bit integers"},
  };
  for (const Case& c : cases) {
    simdjson::dom::parser parser;
    JsonReader reader;
    std::string got;
    const bool ok = c.read(reader, Value(parser, c.json), got);
    // An empty expected error marks a row that is taken, so the returned flag and the message have
    // to agree.
    EXPECT_EQ(ok, *c.error == '\0') << c.json;
    EXPECT_EQ(reader.error(), c.error) << c.json;
    EXPECT_EQ(got, c.got) << c.json;
  }
}

// A record can hold many faults; the one reported is the first, and a kept error makes later reads fail
// without replacing it.
TEST(JsonReaderTest, TheFirstErrorIsKept) {
  simdjson::dom::parser parser;
  const simdjson::dom::element text = Value(parser, R"("text")");
  JsonReader reader;
  bool flag = false;
  std::string s;
  EXPECT_TRUE(reader.String(text, "name", s));
  EXPECT_TRUE(reader.ok());
  EXPECT_FALSE(reader.Bool(text, "first", flag));
  // Mistyped and Fail report false themselves, and neither displaces the message kept from the
  // Bool read above.
  EXPECT_FALSE(reader.Mistyped("second", "a number"));
  EXPECT_FALSE(reader.Fail("third"));
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.error(), "first must be true or false");
}

TEST(JsonReaderTest, DocumentsMustParseAndBeObjects) {
  struct Case {
    const char* json;
    const char* error;  // empty: read
  };
  // The texts that do not parse are an unclosed object, an empty text and a second value after the
  // first. The last two rows are valid JSON of the wrong kind, and their message starts with the
  // label given to Document.
  const Case cases[] = {
      {R"({"a": 1})", ""},
      {R"({"a": 1)", "not valid JSON: "},
      {"", "not valid JSON: "},
      {R"({"a": 1} {"b": 2})", "not valid JSON: "},
      {"[1]", "the version file must be an object"},
      {"null", "the version file must be an object"},
  };
  for (const Case& c : cases) {
    simdjson::dom::parser parser;
    JsonReader reader;
    simdjson::dom::object object;
    const bool ok = reader.Document(parser, c.json, "the version file", object);
    EXPECT_EQ(ok, *c.error == '\0') << c.json;
    // Only the beginning is compared, since the rest of a parse error is simdjson's own wording.
    EXPECT_TRUE(reader.error().starts_with(c.error)) << c.json << ": " << reader.error();
    if (*c.error == '\0') {
      EXPECT_EQ(object.size(), 1u) << c.json;
    } else if (std::string(c.error) == "not valid JSON: ") {
      EXPECT_GT(reader.error().size(), std::strlen(c.error)) << "the parser's message follows";
    }
  }
}

TEST(JsonReaderTest, KindsAreNamedForMessages) {
  struct Case {
    const char* json;
    const char* kind;
  };
  // simdjson tells signed, unsigned and floating-point numbers apart; -3, 18446744073709551615 and
  // 2.5 cover the three, and all must be called "a number".
  const Case cases[] = {{"[]", "an array"}, {"{}", "an object"}, {R"("x")", "a string"}, {"null", "null"},
                        {"false", "a boolean"}, {"-3", "a number"}, {"18446744073709551615", "a number"},
                        {"2.5", "a number"}};
  for (const Case& c : cases) {
    simdjson::dom::parser parser;
    EXPECT_STREQ(JsonReader::KindOf(Value(parser, c.json)), c.kind) << c.json;
  }
}

}  // namespace
}  // namespace corvid::test
