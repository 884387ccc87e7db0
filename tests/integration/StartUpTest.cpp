/*
 * Runs the test package for a few frames and checks the start-up sequence by the positions of the
 * markers its scripts print. It covers the default scene, a scene chosen on the command line, and
 * a component field set there before the entry script reads it.
 */
#include <gtest/gtest.h>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

TEST(StartUp, MainSceneRunsEntryThenLogicModulesThenInitOkThenAnalytics) {
  PackageCopy package;
  const RunResult r = package.Run({"--frames", "20"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const char* order[] = {"[Log]资源初始化结束", "fx: Main", "fx: Logic/HallManager", "fx: Logic/NetZServer",
                         "fx: Logic/NetGServer", "fx: Logic/NetFServer", "fx: OnInitOK", "fx: HandlerTDStart"};
  int previous = -1;
  for (const char* text : order) {
    const int at = LineOf(r, text);
    EXPECT_GT(at, previous) << text << " out of order in:\n" << r.out;
    previous = at;
  }
  EXPECT_EQ(r.Count("fx: OnInitSkill"), 0u);
  ExpectEveryLinePrefixed(r);
}

TEST(StartUp, SkillSceneCallsInitSkillInsteadOfInitOk) {
  PackageCopy package;
  const RunResult r = package.Run({"--frames", "20", "--scene", "Skill"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int skill = LineOf(r, "fx: OnInitSkill");
  EXPECT_GT(skill, LineOf(r, "fx: Logic/NetFServer"));
  EXPECT_GT(LineOf(r, "fx: HandlerTDStart"), skill);
  EXPECT_EQ(r.Count("fx: OnInitOK"), 0u);
}

TEST(StartUp, SetGivesAComponentFieldBeforeItStarts) {
  PackageCopy package;
  package.SetScript("Main", R"(function Main() Corvid.Util.Log("fx: login " .. Corvid.GameManager.Instance.MobileLoginData) end)");
  // The value after the second "=" reaches the component's field, and Main prints it as "fx: login
  // token-7".
  const RunResult r = package.Run({"--frames", "10", "--set", "Corvid.GameManager.MobileLoginData=token-7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("fx: login token-7"), 1u) << r.out;
}

}  // namespace
}  // namespace corvid::test
