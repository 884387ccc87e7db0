/*
 * Runs the package with replaced scripts and checks that two answers from outside reach Lua: one
 * to the Init call in Main, one sent by the timeline at frame 10. Both are judged by the log lines
 * they lead to and the order of these.
 */
#include <gtest/gtest.h>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

// The scripts start the SDK; the desktop bridge answers Init, and the timeline plays the payment answer.
TEST(SdkBridgeRun, TheInitAnswerAndATimelineAnswerReachTheScripts) {
  PackageCopy package;
  package.SetScript("Main", R"(
function Main()
  Corvid.Util.Log("fx: Main")
  SDKManager.Instance:Init()
  Corvid.Util.Log("fx: version at start '" .. SDKManager.Instance:GetAppVersion() .. "'")
end
)");
  package.SetScript("Logic/HallManager", R"(
require "Logic/SDKHandler"
HallManager = {}
function HallManager.OnInitOK() Corvid.Util.Log("fx: OnInitOK") end
local pay = SDKHandler.HandlerPay
function SDKHandler.HandlerPay(text)
  pay(text)
  Corvid.Util.Log("fx: paid with " .. SDKManager.Instance:GetAppVersion() .. " on " .. Corvid.AppConst.Channel)
end
)");
  const auto timeline = package.data().parent_path() / "input.jsonl";
  WriteFile(timeline, R"({"frame": 10, "message": {"node": "GameManager", "method": "HandlerPay", "text": "ok"}})"
                      "\n");
  const RunResult r = package.Run({"--frames", "15", "--input", timeline.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("fx: version at start ''"), 1u) << r.out;
  const int paid = LineOf(r, "fx: HandlerPay ok");
  EXPECT_GT(paid, LineOf(r, "fx: OnInitOK"));
  // The replaced HandlerPay calls the one it saved in pay before it logs, so its line must come
  // directly after "fx: HandlerPay ok", with no other output between them.
  EXPECT_EQ(LineOf(r, "fx: paid with 1;1.0.0 on desktop"), paid + 1) << r.out;
  ExpectEveryLinePrefixed(r);
}

}  // namespace
}  // namespace corvid::test
