/*
 * Checks the text, level and destination of lines logged through Debug and directly through the
 * engine's LogOutput. The tests set up a LogCapture, make the calls, then compare the captured
 * messages with plain texts or with patterns built on kStamp. Tests of the saved file also build
 * an engine whose persistent data folder is a temporary directory, because the daily file is
 * expected under it. The Debug switches are shared by the whole process, so a changed value
 * carries over into the tests that run afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using kiln::LogLevel;
using kiln::LogOutput;

// Regex source, not plain text: the brackets are escaped and only the digit counts are checked, so
// [9999-99-99 99:99:99] would match too. It has no capture groups, which keeps the group numbers
// of patterns built on it simple.
const std::string kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\])";

struct LevelCase {
  const char* name;
  // Kept as a function so that the call runs only once the test has its LogCapture in place.
  std::function<void()> log;
  const char* levelName;
  LogLevel level;
  // A regex fragment, spliced in unescaped: a message ending in 2.5 has to be written 2\\.5 here.
  const char* text;
};

// GoogleTest finds this overload by argument type and prints the case name in failures; without it
// the parameter would be shown as raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class DebugLevel : public ::testing::TestWithParam<LevelCase> {};

// The whole message has to match, with nothing between the parts: Debug::Log(12) must give the
// stamp, then [Log], then 12.
TEST_P(DebugLevel, PrefixesTimeAndLevelNameAndUsesTheEngineLevel) {
  const LevelCase& c = GetParam();
  LogCapture log;
  c.log();
  const auto messages = log.messages();
  // Fatal, because messages[0] is read next.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].level, c.level);
  EXPECT_TRUE(std::regex_match(messages[0].text, std::regex("^" + kStamp + "\\[" + c.levelName + "\\]" + c.text + "$")))
      << messages[0].text;
}

// The level name and the engine level are separate: exceptions are named Exception but go out as
// LogLevel::Error. The ScriptException pattern accepts message and trace with or without a newline
// between them. The lambda at the end makes the case name part of the test name, so names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Levels, DebugLevel,
    ::testing::Values(LevelCase{"Log", [] { Debug::Log("plain"); }, "Log", LogLevel::Info, "plain"},
                      LevelCase{"LogNumber", [] { Debug::Log(12); }, "Log", LogLevel::Info, "12"},
                      LevelCase{"LogBool", [] { Debug::Log(false); }, "Log", LogLevel::Info, "False"},
                      LevelCase{"Warn", [] { Debug::LogWarning("careful"); }, "Warn", LogLevel::Warning, "careful"},
                      LevelCase{"Error", [] { Debug::LogError(std::string("bad")); }, "Error", LogLevel::Error, "bad"},
                      LevelCase{"Exception", [] { Debug::LogException("m", "s"); }, "Exception", LogLevel::Error, "ms"},
                      LevelCase{"WarningFormat", [] { Debug::LogWarningFormat("w{0}", 1); }, "Warn", LogLevel::Warning, "w1"},
                      LevelCase{"ErrorFormat", [] { Debug::LogErrorFormat("e{0}{1}", "x", 2.5); }, "Error", LogLevel::Error,
                                "ex2\\.5"},
                      LevelCase{"ScriptException",
                                [] { Debug::LogException(Corvid::ScriptError("oops", "stack traceback:\n\t[C]: here")); },
                                "Exception", LogLevel::Error, "oops\n?stack traceback:\n\t\\[C\\]: here"},
                      LevelCase{"OtherException", [] { Debug::LogException(std::runtime_error("plain failure")); },
                                "Exception", LogLevel::Error, "plain failure"}),
    [](const auto& info) { return std::string(info.param.name); });

// Turning the time off drops the level name as well as the stamp, while the level itself still
// reaches the engine. The second text starts with a bracket of its own to show that this is not
// taken for a prefix.
TEST(Debug, WithoutTimeTheMessagePassesUnchanged) {
  LogCapture log;
  Debug::EnableTime = false;
  Debug::LogError("x");
  Debug::Log("[kept] as is");
  // Restored before the assertions, since a failing ASSERT returns at once and would leave the
  // switch off for later tests.
  Debug::EnableTime = true;
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "x");
  EXPECT_EQ(messages[0].level, LogLevel::Error);
  EXPECT_EQ(messages[1].text, "[kept] as is");
  EXPECT_EQ(messages[1].level, LogLevel::Info);
}

// Lines the engine logs itself (a node a message found nowhere, an input line that missed) take the same
// form as the front's own.
TEST(Debug, EngineLinesTakeTheSameForm) {
  LogCapture log;
  // Bypasses the Debug functions, yet the captured text must carry the same stamp and level name.
  LogOutput::Instance().Log(LogLevel::Warning, "SendMessage: object Nope not found!");
  LogOutput::Instance().Log(LogLevel::Info, "plain");
  LogOutput::Instance().Log(LogLevel::Error, "broken");
  // The one switch governs the engine's own lines too, so "bare" arrives without a prefix.
  Debug::EnableTime = false;
  LogOutput::Instance().Log(LogLevel::Warning, "bare");
  Debug::EnableTime = true;
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(std::regex_match(messages[0].text, std::regex("^" + kStamp + R"(\[Warn\]SendMessage: object Nope not found!$)")))
      << messages[0].text;
  EXPECT_EQ(messages[0].level, LogLevel::Warning);
  EXPECT_TRUE(std::regex_match(messages[1].text, std::regex("^" + kStamp + R"(\[Log\]plain$)"))) << messages[1].text;
  EXPECT_TRUE(std::regex_match(messages[2].text, std::regex("^" + kStamp + R"(\[Error\]broken$)"))) << messages[2].text;
  EXPECT_EQ(messages[3].text, "bare");
}

struct FormatCase {
  const char* format;
  std::vector<std::string> args;
  const char* expected;
};

// Doubled braces stand for one brace and are read from the left: {{{0}}} gives {, then the
// argument 5, then }. Malformed or unmatched placeholders stay as written. The {10} case needs
// eleven arguments to show that an index may have two digits.
TEST(DebugFormat, NumberedPlaceholders) {
  const FormatCase cases[] = {
      {"a{0}b", {"5"}, "a5b"},
      {"{1}-{0}-{1}", {"x", "y"}, "y-x-y"},
      {"{{0}}", {"5"}, "{0}"},
      {"{{{0}}}", {"5"}, "{5}"},
      {"a}}b{{", {}, "a}b{"},
      {"{2}", {"a", "b"}, "{2}"},  // no such argument: the text stays
      {"{0}", {}, "{0}"},
      {"{}", {"a"}, "{}"},
      {"{0", {"a"}, "{0"},
      {"{-1}", {"a"}, "{-1}"},
      {"", {"a"}, ""},
      {"no placeholders", {"a"}, "no placeholders"},
      {"{0}{0}", {"ab"}, "abab"},
      {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Debug::Format(c.format, c.args), c.expected);
  }
}

TEST(DebugFormat, LogFormatComposesThenPrefixes) {
  LogCapture log;
  Debug::LogFormat("a{0}b", 5);
  // Covers the conversion of arguments: true becomes True and 0.25 stays 0.25. The pattern below
  // escapes the bars because a bare | means alternation in a regex.
  Debug::LogFormat("{0}|{1}|{2}", true, 0.25, "s");
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(std::regex_match(messages[0].text, std::regex("^" + kStamp + R"(\[Log\]a5b$)"))) << messages[0].text;
  EXPECT_TRUE(std::regex_match(messages[1].text, std::regex("^" + kStamp + R"(\[Log\]True\|0\.25\|s$)")))
      << messages[1].text;
  EXPECT_EQ(messages[0].level, LogLevel::Info);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  // strftime returns the length without the terminator, eight characters here, which becomes the
  // string's length.
  return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y%m%d", &local));
}

// Holds only the options; the tests build the engine themselves, so a test can prepare the folder
// first. As a local of the test body, the engine is gone before TearDown and before the folder is
// removed.
class DebugFile : public ::testing::Test {
 protected:
  void SetUp() override { options.persistentData = dir.path(); }
  // Runs after a failed ASSERT too, so switches set by one test do not leak into the next.
  void TearDown() override {
    Debug::EnableLog = true;
    Debug::EnableSave = false;
    Debug::EnableStack = true;
  }
  std::filesystem::path LogFile() const { return dir.path() / "DebugLog" / (Today() + ".log"); }

  TempDir dir;
  kiln::EngineOptions options = VirtualClock();
};

TEST_F(DebugFile, SaveWithoutLogWritesOnlyTheDailyFileWithStack) {
  kiln::Engine engine(options);
  LogCapture log;
  Debug::EnableLog = false;
  Debug::EnableSave = true;
  Debug::EnableStack = true;
  Debug::LogWarning("saved line one");
  Debug::LogError("saved line two");
  // EnableLog and EnableSave are independent: the capture stays empty while the file receives both
  // lines.
  EXPECT_TRUE(log.messages().empty()) << log.Dump();
  ASSERT_TRUE(std::filesystem::exists(LogFile())) << LogFile();
  const std::string text = ReadBytes(LogFile());
  const size_t one = text.find("saved line one\n");
  const size_t two = text.find("saved line two\n");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(two, std::string::npos) << text;
  EXPECT_LT(one, two);
  // A stack trace follows each line.
  EXPECT_NE(text.substr(one, two - one).find("  at "), std::string::npos) << text;
  EXPECT_NE(text.substr(two).find("  at "), std::string::npos) << text;
}

TEST_F(DebugFile, SaveAppendsAndWithoutStackWritesJustTheLines) {
  std::filesystem::create_directories(LogFile().parent_path());
  std::ofstream(LogFile()) << "earlier\n";
  kiln::Engine engine(options);
  LogCapture log;
  Debug::EnableSave = true;
  Debug::EnableStack = false;
  Debug::Log("both places");
  EXPECT_EQ(log.Count(LogLevel::Info, "both places"), 1u);
  const std::string text = ReadBytes(LogFile());
  // rfind with position 0 tries only the start of the text, so this checks that the earlier
  // content is still in front.
  EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
  EXPECT_NE(text.find("both places\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("  at "), std::string::npos) << text;
}

TEST_F(DebugFile, NothingIsWrittenWhileSaveIsOff) {
  kiln::Engine engine(options);
  LogCapture log;
  Debug::Log("console only");
  // Calling the file writer directly does not get round the switch: not even the folder may
  // appear.
  Debug::LogToFile("direct call", false);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DebugLog"));
}

// Several threads log at once: every captured message is exactly one logged text with a valid prefix.
TEST(DebugThreads, ConcurrentLinesNeverMix) {
  TempDir dir;
  kiln::EngineOptions options = VirtualClock();
  options.persistentData = dir.path();
  kiln::Engine engine(options);
  LogCapture log;
  Debug::EnableSave = true;
  Debug::EnableStack = false;
  constexpr int kThreads = 8, kLines = 300;
  std::set<std::string> expected;
  // The tail of 7 * t letters gives the threads different line lengths, 21 extra for thread 3, so
  // a spliced line is unlikely to pass for a real one.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(t * 7, 'x'));
  {
    // jthread joins in its destructor, so leaving this block waits for the threads before anything
    // is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(t * 7, 'x');
          if (i % 3 == 0)
            Debug::Log(text);
          else if (i % 3 == 1)
            Debug::LogWarning(text);
          else
            Debug::LogFormat("{0}", text);
        }
      });
  }
  Debug::EnableSave = false;
  // Group 1 is the level name and group 2 the logged text. LogFormat lines carry Log as well, so
  // two names are enough.
  const std::regex line("^" + kStamp + R"(\[(Log|Warn)\](thread \d+ line \d+x*)$)");
  std::set<std::string> seen;
  for (const auto& m : log.messages()) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(m.text, match, line)) << m.text;
    // insert reports false for a text already seen, which catches duplicates; the comparison after
    // the loop catches lost lines.
    EXPECT_TRUE(seen.insert(match[2]).second) << "twice: " << m.text;
  }
  EXPECT_EQ(seen, expected);

  // Saved lines are compared with the bare texts, as the file carries no stamp or level name.
  // Stack traces must be off for this, or their lines would count as mixed.
  std::istringstream file(ReadBytes(dir.path() / "DebugLog" / (Today() + ".log")));
  std::set<std::string> saved;
  for (std::string text; std::getline(file, text);) {
    EXPECT_TRUE(expected.count(text)) << "mixed line in file: " << text;
    saved.insert(text);
  }
  EXPECT_EQ(saved, expected);
}

}  // namespace
}  // namespace corvid::test
