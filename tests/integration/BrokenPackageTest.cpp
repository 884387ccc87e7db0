/*
 * Runs the corvid binary on damaged packages, or with arguments it cannot meet, and checks how the
 * run fails: the exit code, the number of stderr lines and what they name. Each parameterised test
 * makes its own PackageCopy, lets the row's function damage it and only then starts the run. One
 * table covers content and options; a second covers scripts that cannot start, with and without
 * --keep-running. The plain tests at the end cover run limits and an absent content folder.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

// Rows fill these fields by position, so a row with four values leaves hidden null and the test
// skips that check.
struct BrokenCase {
  const char* name;
  std::function<void(const PackageCopy&)> breakIt;
  std::vector<std::string> extra;
  const char* mentioned;  // what the one stderr line must name
  const char* hidden = nullptr;  // what it must not show
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenPackage : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPackage, EndsWithOneStderrLineAndNonZeroExit) {
  const BrokenCase& c = GetParam();
  PackageCopy package;
  c.breakIt(package);
  // The frame limit bounds a run that starts in spite of the damage, so that it can end and fail
  // the checks below.
  std::vector<std::string> args = {"--frames", "5"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const RunResult r = package.Run(args);
  // Any code but 0 will do here; the script start test below asks for exactly 1 and the run limit
  // test for 2.
  EXPECT_NE(r.exitCode, 0);
  // A wrong count ends the test here, so the searches below work on a single line.
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
  if (c.hidden) {
    EXPECT_EQ(r.err.find(c.hidden), std::string::npos) << r.err;
  }
  // The text is Chinese for "resource initialisation finished". Count looks at stdout, so a run
  // that got as far as logging it fails here.
  EXPECT_EQ(r.Count("资源初始化结束"), 0u);
}

// For rows whose fault lies in the arguments alone: the package stays as it was copied.
const auto kIntact = [](const PackageCopy&) {};

// The last argument turns the row's name into the end of the test's name, as in .../NoAppJson.
// GoogleTest needs these names to be unique within the suite and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Packages, BrokenPackage,
    ::testing::Values(
        BrokenCase{"NoAppJson", [](const PackageCopy& p) { std::filesystem::remove(p.root() / "app.json"); }, {},
                   "app.json"},
        BrokenCase{"MalformedScene", [](const PackageCopy& p) { WriteFile(p.root() / "Scenes/Main.kiln", "{\"name\": "); },
                   {}, "Main"},
        BrokenCase{"UnknownComponentInScene",
                   [](const PackageCopy& p) {
                     // This scene is well-formed JSON, unlike the one in the row above, which
                     // breaks off after a key. The failure must therefore come from the
                     // component's type and name it.
                     WriteFile(p.root() / "Scenes/Main.kiln",
                               R"({"name": "Main", "nodes": [{"name": "GameManager", "components": [{"type": "Corvid.Nope"}]}]})");
                   },
                   {}, "Corvid.Nope"},
        BrokenCase{"UnknownScene", kIntact, {"--scene", "Nowhere"}, "Nowhere"},
        BrokenCase{"SetUnknownType", kIntact, {"--set", "Corvid.Nope.x=1"}, "Corvid.Nope"},
        BrokenCase{"SetUnknownField", kIntact, {"--set", "Corvid.GameManager.nope=1"}, "nope"},
        BrokenCase{"SetWithoutField", kIntact, {"--set", "novalue"}, "novalue"},
        // The value may be a key: a mistyped field name must not echo it.
        BrokenCase{"SetMistypedKeyField", kIntact, {"--set", "NetGServer.ValidateKy=hunter2"}, "ValidateKy", "hunter2"},
        BrokenCase{"SetUnknownTypeWithValue", kIntact, {"--set", "Nope.key=hunter2"}, "Nope", "hunter2"},
        BrokenCase{"BadScreen", kIntact, {"--screen", "12by3"}, "12by3"},
        BrokenCase{"MissingInputFile", kIntact, {"--input", "/nonexistent/input.jsonl"}, "input.jsonl"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows serve two tests that choose their own arguments, so there is no field for extra ones.
struct BrokenStart {
  const char* name;
  std::function<void(const PackageCopy&)> breakIt;
  const char* mentioned;  // what the stderr line names besides the failed start
};
void PrintTo(const BrokenStart& c, std::ostream* os) { *os << c.name; }

// Both tests below run for each row: five starts make ten tests.
class BrokenScriptStart : public ::testing::TestWithParam<BrokenStart> {};

// A start that cannot reach the scripts ends the run at once (long before the frame limit, which is only
// there so that a run that does not end cannot hang the test), with one line on stderr and exit code 1.
TEST_P(BrokenScriptStart, EndsTheRunWithOneStderrLine) {
  const BrokenStart& c = GetParam();
  PackageCopy package;
  c.breakIt(package);
  const RunResult r = package.Run({"--frames", "100000"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  // The fixed start of the message and the row's own text are searched for separately, which
  // leaves the wording between them free.
  EXPECT_NE(r.err.find("corvid: the scripts did not start: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(c.mentioned), std::string::npos) << "the log has the whole error:\n" << r.out;
  EXPECT_EQ(r.Count("fx: OnInitOK"), 0u);
}

// For debugging the broken start leaves the app running: the frame limit ends it as usual.
TEST_P(BrokenScriptStart, KeepRunningLeavesTheAppRunning) {
  const BrokenStart& c = GetParam();
  PackageCopy package;
  c.breakIt(package);
  const RunResult r = package.Run({"--frames", "30", "--keep-running"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // With --keep-running the error must not reach stderr at all; it is looked for in stdout, where
  // the log goes in both modes.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(c.mentioned), std::string::npos) << r.out;
}

// The rows follow the order of a start: the entry script absent, present without a Main function,
// with a Main that raises, then a module under Logic absent or raising while it loads. Where a
// script raises its own message, that message is what must come out.
INSTANTIATE_TEST_SUITE_P(
    Starts, BrokenScriptStart,
    ::testing::Values(
        BrokenStart{"NoEntryScript", [](const PackageCopy& p) { std::filesystem::remove(p.Script("Main")); },
                    "cannot open Main"},
        BrokenStart{"NoEntryFunction", [](const PackageCopy& p) { p.SetScript("Main", "local x = 1"); },
                    "Main is missing"},
        BrokenStart{"EntryFunctionRaises",
                    [](const PackageCopy& p) { p.SetScript("Main", "function Main() error('entry failed') end"); },
                    "entry failed"},
        BrokenStart{"NoLogicModule",
                    [](const PackageCopy& p) { std::filesystem::remove(p.Script("Logic/NetZServer")); },
                    "Logic/NetZServer"},
        BrokenStart{"LogicModuleRaises",
                    [](const PackageCopy& p) { p.SetScript("Logic/NetGServer", "error('no hall server today')"); },
                    "no hall server today"}),
    [](const auto& info) { return std::string(info.param.name); });

// Limits that would end the run at once or never are refused before anything runs.
TEST(BrokenPackage, RefusesRunLimitsThatCannotEndARun) {
  // The values fail for different reasons: 2.5 is no whole number of frames, nan is neither above
  // nor below 0, inf is a limit no run reaches, and 2x has text after its number.
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "-1"}, {"--frames", "0"},   {"--frames", "2.5"},  {"--seconds", "nan"},
      {"--seconds", "-5"}, {"--seconds", "0"}, {"--seconds", "inf"}, {"--seconds", "2x"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    PackageCopy package;
    const RunResult r = package.Run(args);
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    // The expected text is built from the row: for --frames 2.5 the line must hold "--frames:
    // expected " and "above 0, not 2.5".
    EXPECT_NE(r.err.find(args[0] + ": expected "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("above 0, not " + args[1]), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The folder "absent" is never created under the new TempDir. RunPackage is called directly
// because a PackageCopy would supply a content folder that exists.
TEST(BrokenPackage, MissingContentFolder) {
  TempDir dir;
  const RunResult r = RunPackage(dir / "absent", dir / "data", {"--frames", "1"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
}

}  // namespace
}  // namespace corvid::test
