/*
 * Feeds timed keys, pauses, clicks and messages to the program and judges it by its exit code and
 * output lines. Each test copies the package, may replace scripts in the copy, and hands a
 * timeline to RunWithTimeline, which writes it to a file and runs a given number of frames.
 * Scripts report back through lines marked "fx:", whose count and order the tests compare.
 */
#include <gtest/gtest.h>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

// Runs the package for `frames` frames with `timeline` as its input timeline.
RunResult RunWithTimeline(const PackageCopy& package, const std::string& timeline, int frames) {
  // The file lies beside the data folder, so it stays out of both the content and the data the
  // program is given.
  const auto file = package.data().parent_path() / "input.jsonl";
  WriteFile(file, timeline);
  return package.Run({"--frames", std::to_string(frames), "--input", file.string()});
}

struct EscapeCase {
  const char* name;
  const char* timeline;
  std::vector<std::string> expectedFrames;  // frames at which EscapeAction logs
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeKey : public ::testing::TestWithParam<EscapeCase> {};

// The scripts start a few frames in (0.1 s after the host is created): frame 4 at 30 fps.
TEST_P(EscapeKey, ReachesHallManagerOncePerPressAfterTheScriptsStart) {
  const EscapeCase& c = GetParam();
  PackageCopy package;
  const RunResult r = RunWithTimeline(package, c.timeline, 40);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.Count("fx: OnInitOK"), 1u) << r.out;
  // The searched text is 26 characters long, so "fx: EscapeAction at frame 14" leaves "14". The
  // rest of the line is compared as text, and order and repeats count too.
  std::vector<std::string> frames;
  for (const auto& line : r.OutLines())
    if (auto at = line.find("fx: EscapeAction at frame "); at != std::string::npos)
      frames.push_back(line.substr(at + 26));
  EXPECT_EQ(frames, c.expectedFrames) << r.out;
}

// In PressReleasePress the release at 12 makes 14 a new press, giving 10 and 14; HeldAcrossFrames
// stays down for 20 frames and still gives just 10. The two early cases press and release before
// frame 4, so the press must be dropped, not kept until the scripts start. The names become parts
// of test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Timelines, EscapeKey,
    ::testing::Values(
        EscapeCase{"PressReleasePress",
                   "{\"frame\": 10, \"key\": \"Escape\", \"down\": true}\n"
                   "{\"frame\": 12, \"key\": \"Escape\", \"down\": false}\n"
                   "{\"frame\": 14, \"key\": \"Escape\", \"down\": true}\n",
                   {"10", "14"}},
        EscapeCase{"HeldAcrossFrames",
                   "{\"frame\": 10, \"key\": \"Escape\", \"down\": true}\n"
                   "{\"frame\": 30, \"key\": \"Escape\", \"down\": false}\n",
                   {"10"}},
        EscapeCase{"OtherKey", "{\"frame\": 10, \"key\": \"Space\", \"down\": true}\n", {}},
        EscapeCase{"BeforeStartFrame1",
                   "{\"frame\": 1, \"key\": \"Escape\", \"down\": true}\n"
                   "{\"frame\": 3, \"key\": \"Escape\", \"down\": false}\n",
                   {}},
        EscapeCase{"BeforeStartFrame2",
                   "{\"frame\": 2, \"key\": \"Escape\", \"down\": true}\n"
                   "{\"frame\": 3, \"key\": \"Escape\", \"down\": false}\n",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A handler that a module the scripts run redefines is the one the next back key reaches.
TEST(EscapeKeyHandler, AHandlerRedefinedByAModuleIsTheOneCalledNext) {
  PackageCopy package;
  package.SetScript("Logic/HallManager", R"(
HallManager = {}
function HallManager.OnInitOK() end
function HallManager.EscapeAction()
  Corvid.Util.Log("fx: first handler")
  Corvid.LuaManager.Instance:DoFile("Logic/Reload")
end
)");
  // The first press runs this module from inside the handler it replaces. The release at 11 makes
  // frame 12 a new press; a handler looked up once and kept would log "first" twice and "second"
  // never.
  WriteFile(package.Script("Logic/Reload"),
            "function HallManager.EscapeAction() Corvid.Util.Log('fx: second handler') end\n");
  const RunResult r = RunWithTimeline(package,
                                      "{\"frame\": 10, \"key\": \"Escape\", \"down\": true}\n"
                                      "{\"frame\": 11, \"key\": \"Escape\", \"down\": false}\n"
                                      "{\"frame\": 12, \"key\": \"Escape\", \"down\": true}\n", 20);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("fx: first handler"), 1u) << r.out;
  EXPECT_EQ(r.Count("fx: second handler"), 1u) << r.out;
}

TEST(PauseInput, PauseAndResumeReachTheScriptsInOrder) {
  PackageCopy package;
  const RunResult r = RunWithTimeline(package,
                                      "{\"frame\": 10, \"pause\": true}\n"
                                      "{\"frame\": 15, \"pause\": false}\n", 20);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int pause = LineOf(r, "fx: OnPause");
  // When a line is missing, LineOf returns -1 and records a failure itself, so a comparison that
  // happens to hold cannot hide it.
  EXPECT_GT(pause, LineOf(r, "fx: OnInitOK"));
  EXPECT_GT(LineOf(r, "fx: OnResume"), pause);
  ExpectEveryLinePrefixed(r);
}

// What the engine itself says about input that misses comes in the same line form as everything else.
TEST(InputMisses, AreLoggedInTheCommonLineForm) {
  PackageCopy package;
  const RunResult r = RunWithTimeline(package,
                                      "{\"frame\": 10, \"click\": \"Nowhere/Button\"}\n"
                                      "{\"frame\": 11, \"message\": {\"node\": \"Nope\", \"method\": \"M\"}}\n", 15);
  // Both misses are only warnings: the run goes on and exits with 0.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GE(LineOf(r, "[Warn]input timeline: click: no active node at 'Nowhere/Button'"), 0);
  EXPECT_GE(LineOf(r, "[Warn]SendMessage: object Nope not found!"), 0);
  ExpectEveryLinePrefixed(r);
}

TEST(InputTimelineFile, AWrongLineEndsTheRunNamingIt) {
  const struct {
    const char* timeline;
    const char* error;
  } cases[] = {
      {"{\"frame\": 20, \"quit\": true}\n{\"frame\": 10, \"key\": \"Escape\", \"down\": true}\n",
       "line 2: frame 10 comes before frame 20 of line 1"},
      {"{\"frame\": 10, \"key\": \"Escpe\", \"down\": true}\n", "line 1: \"key\" 'Escpe' is not a key name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    PackageCopy package;
    // Frame 20 lies beyond the 15 frames asked for, so the wrong order has to be found without
    // playing the timeline up to it.
    const RunResult r = RunWithTimeline(package, c.timeline, 15);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace corvid::test
