/*
 * Swaps scripts in a copy of the test package for failing ones, runs the package for a few frames
 * and judges the outcome by the exit code and the printed lines. An error raised in a function
 * called after the entry script has run must leave the later frames going and the exit code 0. An
 * entry script that cannot be found, compiled or run must end with exit code 1 before a logic
 * module prints its marker.
 */
#include <gtest/gtest.h>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

TEST(ScriptFailure, ErrorInACalledFunctionIsLoggedWithTracebackAndLaterFramesRun) {
  PackageCopy package;
  package.SetScript("Logic/HallManager", R"(
local Util = Corvid.Util
require "Logic/SDKHandler"
HallManager = {}
local ticks = 0
UpdateBeat:Add(function()
  ticks = ticks + 1
  if ticks == 5 then Util.Log("fx: update after the error") end
end)
function HallManager.OnInitOK()
  coroutine.start(function()
    coroutine.step(3)
    Util.Log("fx: coroutine after the error")
  end)
  error("boom")
end
)");
  // OnInitOK registers its coroutine before it raises the error, and the update listener was added
  // when the module loaded. Thirty frames leave room for the fifth tick and the coroutine's three
  // steps.
  const RunResult r = package.Run({"--frames", "30"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int boom = LineOf(r, "boom");
  // The index is used on OutLines next, so a missing message must stop the test here.
  ASSERT_GE(boom, 0);
  const std::string line = r.OutLines()[boom];
  EXPECT_NE(line.find("stack traceback"), std::string::npos) << line;
  EXPECT_TRUE(line.find("[Error]") != std::string::npos || line.find("[Exception]") != std::string::npos) << line;
  EXPECT_GT(LineOf(r, "fx: update after the error"), boom);
  EXPECT_GT(LineOf(r, "fx: coroutine after the error"), boom);
  ExpectEveryLinePrefixed(r);
}

struct BrokenEntry {
  const char* name;
  const char* mainScript;  // nullptr: no Main asset at all
  const char* expectedError;
};
void PrintTo(const BrokenEntry& c, std::ostream* os) { *os << c.name; }

class BrokenEntryScript : public ::testing::TestWithParam<BrokenEntry> {};

TEST_P(BrokenEntryScript, LogsTheErrorAndStopsTheStart) {
  const BrokenEntry& c = GetParam();
  PackageCopy package;
  if (c.mainScript)
    package.SetScript("Main", c.mainScript);
  else
    std::filesystem::remove(package.Script("Main"));
  const RunResult r = package.Run({"--frames", "20"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const int error = LineOf(r, c.expectedError);
  ASSERT_GE(error, 0);
  EXPECT_NE(r.OutLines()[error].find("]["), std::string::npos);
  EXPECT_TRUE(r.OutLines()[error].find("[Error]") != std::string::npos ||
              r.OutLines()[error].find("[Exception]") != std::string::npos);
  // "fx: Logic/" is the shared prefix of the logic modules' markers, so one entry covers them
  // together.
  for (const char* absent : {"fx: Logic/", "fx: OnInitOK", "fx: HandlerTDStart"})
    EXPECT_EQ(r.Count(absent), 0u) << absent << " in:\n" << r.out;
  ExpectEveryLinePrefixed(r);
}

// The rows break the entry at different stages: no file, no Main function, an error while Main
// runs, and a syntax error. The name field becomes part of the test's name, so it must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Entries, BrokenEntryScript,
    ::testing::Values(BrokenEntry{"NoMainAsset", nullptr, "cannot open Main"},
                      BrokenEntry{"NoMainFunction", "Corvid.Util.Log('fx: loaded without Main')", "Main is missing"},
                      BrokenEntry{"MainRaises", "function Main() error('entry failed') end", "entry failed"},
                      BrokenEntry{"MainDoesNotCompile", "function Main( end", "Main:1:"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvid::test
