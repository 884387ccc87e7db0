/*
 * Checks the localization manager from C++: parsing JSON objects of strings into tables, loading
 * those tables from package resources or bundle assets, and building text from them. Two fixtures
 * write content to disk and open an engine on it, while the parsing and string building tests need
 * no engine. A load replaces its table whole, and a failed load leaves it empty. The captured log
 * tells the failures apart: unusable text is logged as an error, a missing source is not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ScriptError.h"
#include "engine/Engine.h"
#include "services/LocalizationManager.h"
#include "strata/Asset.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/ContentFixture.h"

namespace corvid::test {
namespace {

using Corvid::LocalizationManager;
using Corvid::StringTable;

// Resource paths carry neither the Resources folder nor the extension; the fixture stores this one
// as OpeningString.json.
constexpr const char* kOpening = "Localization/ChineseSimplified/OpeningString";
// Stands before the parser's reason in each table error, so a count of 0 shows that a load had
// nothing to complain about.
constexpr const char* kTableError = "Load string table error, ";

// An app package whose built-in resources hold the opening strings, and an engine on it.
class OpeningStrings : public ::testing::Test {
 protected:
  // The engine is made last, when the package folder is complete.
  void SetUp() override {
    WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.0", "versionCode": 1, "platform": "Android", "scenes": ["Main"]})");
    WriteFile(dir / "app/Scenes/Main.kiln", R"({"name": "Main"})");
    WriteFile(dir / "app/Resources/Localization/ChineseSimplified/OpeningString.json", R"({
      "SystemBoxContent_1": "Download {0} MB of {1} MB?",
      "确定": "确定",
      "取消": "取消"})");
    engine = std::make_unique<kiln::Engine>(VirtualClock(10, dir / "app"));
  }

  // Members are destroyed in reverse order: the manager, the engine, its folder and then the log
  // capture. Keep the engine below the folder and the log it works with, so that both outlive its
  // shutdown.
  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
  LocalizationManager manager;
};

TEST_F(OpeningStrings, LoadFromTheBuiltInResourcesAndFormat) {
  // Asserted because the checks below read the table this call fills.
  ASSERT_TRUE(manager.LoadOpeningString(kOpening)) << log.Dump();
  EXPECT_EQ(manager.GetOpeningStr("确定"), "确定");
  EXPECT_EQ(manager.GetOpeningStr("SystemBoxContent_4"), "") << "a key the file lacks leaves the caption empty";
  EXPECT_EQ(manager.FormatOpeningStr("SystemBoxContent_1", {12.5, 40}), "Download 12.5 MB of 40 MB?");
  // With one argument {0} can be filled but {1} cannot. The caller gets an exception, not a
  // half-filled caption.
  EXPECT_THROW((void)manager.FormatOpeningStr("SystemBoxContent_1", {12.5}), Corvid::ScriptError)
      << "the loading scene hears of a format that names more arguments than it gave";
  EXPECT_EQ(log.Count(kTableError), 0u);
}

TEST_F(OpeningStrings, AMissingResourceGivesFalseAnEmptyTableAndNoLogLine) {
  ASSERT_TRUE(manager.LoadOpeningString(kOpening));
  // Drops the lines of the successful load, so that the last check counts only what the failing
  // one logs.
  log.Clear();
  EXPECT_FALSE(manager.LoadOpeningString("Localization/English/OpeningString"));
  EXPECT_TRUE(manager.openingStrings().empty()) << "the earlier strings are gone too";
  EXPECT_EQ(manager.GetOpeningStr("确定"), "");
  EXPECT_EQ(log.messages().size(), 0u) << log.Dump();
}

// The path is the one that loads in the fixture above. Here the engine gets no app folder, and the
// lookup fails as quietly as for a missing resource.
TEST(OpeningStringsWithoutPackage, ABareEngineHasNoResources) {
  LogCapture log;
  kiln::Engine engine(VirtualClock());
  LocalizationManager manager;
  EXPECT_FALSE(manager.LoadOpeningString(kOpening));
  EXPECT_EQ(log.messages().size(), 0u) << log.Dump();
}

// An empty reason matches any message that has the common prefix; rows use it where the exact
// wording is not pinned down.
struct ParseCase {
  const char* name;
  const char* text;
  const char* reason;  // part of the logged message
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseFailure : public ::testing::TestWithParam<ParseCase> {};

// A table that held strings before is left empty, never half-filled or stale.
TEST_P(ParseFailure, LogsTheParsersMessageAndLeavesTheTableEmpty) {
  const ParseCase& c = GetParam();
  LogCapture log;
  StringTable table{{"old", "value"}};
  EXPECT_FALSE(LocalizationManager::ParseString(c.text, table));
  EXPECT_TRUE(table.empty());
  const auto messages = log.messages();
  // One failure gives one line. The count is asserted because messages[0] is read next.
  ASSERT_EQ(messages.size(), 1u) << log.Dump();
  EXPECT_EQ(messages[0].level, kiln::LogLevel::Error);
  EXPECT_NE(messages[0].text.find(std::string(kTableError) + c.reason), std::string::npos) << messages[0].text;
}

// In NumberValue the entry "a" is good and comes before the bad one, so a parser that filled the
// table as it went would leave "a" behind. The byte \xff never occurs in valid UTF-8, and
// TrailingContent holds two complete documents where one is allowed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFailure,
    ::testing::Values(ParseCase{"Array", R"(["a", "b"])", "the document is an array, not an object of strings"},
                      ParseCase{"String", R"("text")", "the document is a string"},
                      ParseCase{"NumberValue", R"({"a": "x", "rules": 1})", "the value of \"rules\" is a number, not a string"},
                      ParseCase{"NestedObject", R"({"a": {"b": "c"}})", "the value of \"a\" is an object"},
                      ParseCase{"NullValue", R"({"a": null})", "the value of \"a\" is null"},
                      ParseCase{"Malformed", R"({"a": "x",})", ""},
                      ParseCase{"TrailingContent", R"({"a": "x"} {"b": "y"})", ""},
                      ParseCase{"Empty", "", ""},
                      ParseCase{"BadUtf8", "{\"a\": \"\xff\"}", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseString, ReadsAnObjectOfStringsWithAnyKeys) {
  StringTable table;
  // The text starts with a UTF-8 byte order mark, which must be skipped. JSON escapes are
  // resolved, but {0} stays as it is, since placeholders are filled only when a string is used. An
  // empty key is a key like any other.
  ASSERT_TRUE(LocalizationManager::ParseString("\xEF\xBB\xBF{\"确定\": \"OK\", \"a b\": \"{0} \\\"q\\\"\", \"\": \"blank\"}", table));
  EXPECT_EQ(table, (StringTable{{"确定", "OK"}, {"a b", "{0} \"q\""}, {"", "blank"}}));
  ASSERT_TRUE(LocalizationManager::ParseString("{}", table));
  EXPECT_TRUE(table.empty()) << "the parsed map replaces the table";
}

TEST(StringBuilding, WorksWithoutTablesAndEmptiesTheSharedBuffer) {
  LocalizationManager manager;
  EXPECT_EQ(manager.GetString("gold"), "");
  EXPECT_EQ(manager.GetServerString("gold"), "");
  // An unknown key reads as empty text. Appending then leaves just the arguments, "12x", while
  // formatting an empty string has no placeholder to fill and gives "".
  EXPECT_EQ(manager.ClientStrAppend("gold", {12, "x"}), "12x");
  EXPECT_EQ(manager.ClientStrAppendFormat("gold", {12}), "");
  // The Exc calls take the text itself instead of a key, so they work without a table: "{1}:{0}"
  // with 12 and "Gold" gives "Gold:12".
  EXPECT_EQ(manager.ClientExcAppend("Gold:", {12, "x", true}), "Gold:12xTrue");
  EXPECT_EQ(manager.ClientExcAppendFormat("{1}:{0}", {12, "Gold"}), "Gold:12");
  EXPECT_EQ(manager.Append({"a", 1.5, -3}), "a1.5-3");

  // This refers to the manager's own buffer, so the next building call overwrites what it shows.
  // The added "!" proves that: it is gone after the empty Require.
  std::string& buffer = manager.Require({"x", 2});
  EXPECT_EQ(buffer, "x2");
  buffer += "!";
  EXPECT_EQ(manager.Require(), "") << "every building call starts from an empty buffer";
  EXPECT_EQ(&manager.Require(), &buffer) << "one buffer, reused";
  EXPECT_GE(buffer.capacity(), 500u);
}

// A caller that hands the shared buffer back as the text must not see it wiped before it is read.
TEST(StringBuilding, TheBufferItselfCanBeTheText) {
  LocalizationManager manager;
  // Require joins its pieces to "{0}/{1}" and returns the buffer by reference, so format and
  // output are the same string when formatting starts. Clearing the output first would leave an
  // empty format and give "" instead of "3/4".
  EXPECT_EQ(manager.ClientExcAppendFormat(manager.Require({"{0}", "/", "{1}"}), {3, 4}), "3/4");
  EXPECT_EQ(manager.ClientExcAppend(manager.Require({"ab"}), {"c"}), "abc");
}

// A packed app whose packaged bundle "config" also holds string tables.
class StringTables : public ContentFixture {
 protected:
  // The tables go into the project before Open, so that the bundle it works from holds them.
  // list.json is valid JSON but an array, for the failure case.
  void SetUp() override {
    WriteFile(dir / "project/Assets/Config/strings.json", R"({"gold": "Gold:", "hello": "Hello {0}, {1:N0} gold"})");
    WriteFile(dir / "project/Assets/Config/strings2.json", R"({"other": "Other"})");
    WriteFile(dir / "project/Assets/Config/list.json", R"(["gold"])");
    Open();
  }
  LocalizationManager manager;
};

TEST_F(StringTables, TheClientTableComesFromTheBundleAndLoadingAgainReplacesIt) {
  ASSERT_TRUE(manager.LoadClientStringTable("Assets/Config/strings.json")) << log.Dump();
  EXPECT_EQ(manager.GetString("gold"), "Gold:");
  EXPECT_EQ(manager.ClientStrAppend("gold", {12, "x"}), "Gold:12x");
  EXPECT_EQ(manager.ClientStrAppendFormat("hello", {"Ann", 1234567}), "Hello Ann, 1,234,567 gold");
  // The lookup uses at(), which throws if the asset is not in the cache. The check thus needs the
  // asset to be still cached with no reference left, not merely unloaded.
  EXPECT_EQ(Strata::Asset::Cache().at("Assets/Config/strings.json")->refer.count, 0)
      << "the text is copied and the asset given back";

  ASSERT_TRUE(manager.LoadClientStringTable("Assets/Config/strings2.json"));
  EXPECT_EQ(manager.GetString("other"), "Other");
  EXPECT_EQ(manager.GetString("gold"), "") << "the first table's content is gone";
  // One entry, not three: the second load replaced the two earlier strings instead of merging with
  // them.
  EXPECT_EQ(manager.clientStrings()->size(), 1u);
  EXPECT_EQ(manager.GetServerString("other"), "") << "the server table is a table of its own";
  EXPECT_EQ(log.Count(kTableError), 0u) << log.Dump();
}

TEST_F(StringTables, TheServerTableFailsLikeTheClientTable) {
  ASSERT_TRUE(manager.LoadServerStringTable("Assets/Config/strings.json"));
  EXPECT_EQ(manager.GetServerString("gold"), "Gold:");

  // This asset exists but cannot be a table, so it is logged, and the strings loaded just before
  // are gone.
  EXPECT_FALSE(manager.LoadServerStringTable("Assets/Config/list.json"));
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, std::string(kTableError) + "the document is an array"), 1u) << log.Dump();
  EXPECT_EQ(manager.GetServerString("gold"), "");

  log.Clear();
  EXPECT_FALSE(manager.LoadServerStringTable("Assets/Config/rules.json"));
  EXPECT_EQ(log.Count(std::string(kTableError) + "the value of \"rules\" is a number"), 1u) << log.Dump();

  log.Clear();
  // Fills the table again, so that finding it empty below is the work of the failed loads.
  ASSERT_TRUE(manager.LoadServerStringTable("Assets/Config/strings.json"));
  EXPECT_FALSE(manager.LoadServerStringTable("Assets/Config/missing.json"));
  EXPECT_FALSE(manager.LoadServerStringTable(""));
  EXPECT_TRUE(manager.serverStrings()->empty());
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, ""), 0u) << "a missing asset is logged by nobody: " << log.Dump();
}

}  // namespace
}  // namespace corvid::test
