/*
 * Runs Lua calls on TDManager and compares the JSON lines that the engine's desktop analytics
 * writes to a temporary file. TDManager holds the current profile and the open order between calls
 * and puts them into the records that need them. The static switch AppConst::IsTDEnable decides
 * whether anything is written, so SetUp turns it on before each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/AppConst.h"
#include "engine/DesktopAnalytics.h"
#include "platform/TDManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// Scripts report through TDManager; the engine's desktop analytics writes to a file of the test's own.
class TDManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    host.engine.SetAnalytics(std::make_shared<kiln::DesktopAnalytics>(dir / "analytics.jsonl"));
    Corvid::AppConst::IsTDEnable = true;
  }
  std::vector<std::string> Lines() {
    std::istringstream in(ReadBytes(dir / "analytics.jsonl"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the rest of the test
  // still runs.
  void Lua(const std::string& code) { ASSERT_EQ(host.Run(code), "ok:nil") << code << "\n" << log.Dump(); }

  LogCapture log;
  TempDir dir;
  ScriptHost host;
};

TEST_F(TDManagerTest, ReportsGoToTheFileOneLineEach) {
  Lua(R"(
    TDManager.OnStart('app-1', 'desktop', 'p')
    TDManager.SetProfileName('Ann')
    TDManager.SetProfileType(2)
    TDManager.SetProfileLevel(7)
    TDManager.SetProfileRegion(3)
    TDManager.OnRegister('u1', 'inv')
    TDManager.OnLogin('u1')
    TDManager.OnPageBegin('hall')
    TDManager.OnPageEnd('hall')
    TDManager.OnCreateRole('hero')
    TDManager.OnLevelPass('u1', 'L2')
    TDManager.OnGuideFinished('u1', 'intro')
    TDManager.SetGlobalKV('k', 'v')
    TDManager.RemoveGlobalKV('k'))");
  // The four profile setters write no line of their own: 14 calls give 10 lines, and the values
  // set appear inside the register and login records.
  const std::string profile = R"({"name":"Ann","type":2,"level":7,"region":3})";
  const std::vector<std::string> expected = {
      R"({"op":"init","appId":"app-1","channel":"desktop","param":"p"})",
      R"({"op":"register","profileId":"u1","profile":)" + profile + R"(,"invitationCode":"inv"})",
      R"({"op":"login","profileId":"u1","profile":)" + profile + "}",
      R"({"op":"pageBegin","page":"hall"})",
      R"({"op":"pageEnd","page":"hall"})",
      R"({"op":"roleCreated","name":"hero"})",
      R"({"op":"levelPassed","profileId":"u1","levelId":"L2"})",
      R"({"op":"guideFinished","profileId":"u1","content":"intro"})",
      R"({"op":"setGlobalKV","key":"k","value":"v"})",
      R"({"op":"removeGlobalKV","key":"k"})",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_TRUE(log.Contains("TD OnStart"));
  EXPECT_TRUE(log.Contains("TD SetProfile"));
}

TEST_F(TDManagerTest, AnOrderIsReportedPaidOnce) {
  Lua("TDManager.CreateOrder('o1', 600, 'CNY', 'u1')");
  Lua("TDManager.OnOrderPaySucc('o1', 'alipay', 'u1')");
  Lua("TDManager.OnOrderPaySucc('o1', 'alipay', 'u1')");
  Lua("TDManager.OnCancelOrder('o1')");
  const std::string order = R"({"orderId":"o1","total":600,"currencyType":"CNY"})";
  // Paying reports the order kept from CreateOrder and then forgets it, so the repeated payment
  // and the later cancel have nothing to report. The log line is written for both payments,
  // whether or not an order is held.
  const std::vector<std::string> expected = {
      R"({"op":"orderPlaced","order":)" + order + R"(,"profileId":"u1"})",
      R"({"op":"orderPaid","order":)" + order + R"(,"paymentType":"alipay","profileId":"u1"})",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(log.Count("TD OnChargeSuccess"), 2u);
  // A cancelled order is forgotten as a paid one is.
  Lua("TDManager.CreateOrder('o2', 1, 'CNY', 'u1') TDManager.OnCancelOrder('x') TDManager.OnCancelOrder('x')");
  // Two lines from o1 plus o2 placed and cancelled make four. The cancel acts on the order held,
  // o2, although it is given 'x', and the second cancel finds none.
  ASSERT_EQ(Lines().size(), 4u);
  EXPECT_EQ(Lines()[3], R"({"op":"orderCancelled","order":{"orderId":"o2","total":1,"currencyType":"CNY"}})");
}

TEST_F(TDManagerTest, AnEventCarriesItsValueAndParsedProperties) {
  Lua(R"(TDManager.OnEvent('e', '{"a": 1, "b": [true, "x"], "a": 3}', 2.5))");
  Lua(R"(TDManager.OnEvent('f', '{}', 0))");
  // The properties are parsed and written out again: spaces go, and of the two values for "a" the
  // later one, 3, wins. The log keeps the text as it came in.
  const std::vector<std::string> expected = {
      R"({"op":"event","eventId":"e","value":2.5,"properties":{"a":3,"b":[true,"x"]}})",
      R"({"op":"event","eventId":"f","value":0,"properties":{}})",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_TRUE(log.Contains(R"(统计：{"a": 1, "b": [true, "x"], "a": 3})"));
}

TEST_F(TDManagerTest, SwitchedOffNothingIsReportedButEventsAreStillParsedAndProfilesSet) {
  // OnStart has to run while the switch is on to give the one expected line, and it creates the
  // profile that SetProfileName changes below.
  Lua("TDManager.OnStart('app-1', 'desktop', '')");
  Corvid::AppConst::IsTDEnable = false;
  Lua(R"(
    TDManager.SetProfileName('Off')
    TDManager.OnPageBegin('hall')
    TDManager.OnRegister('u1', '')
    TDManager.CreateOrder('o1', 1, 'CNY', 'u1')
    TDManager.OnOrderPaySucc('o1', 'card', 'u1')
    TDManager.OnEvent('e', '{"a": 1}', 1))");
  EXPECT_EQ(Lines().size(), 1u);  // the start, made while on
  ASSERT_TRUE(TDManager::curProfile);
  EXPECT_EQ(TDManager::curProfile->name, "Off");
  EXPECT_TRUE(log.Contains("TD SetProfile"));
  // Properties are parsed even with the switch off, so bad text still raises an error. '[1, 2]' is
  // valid JSON but fails because the properties must form an object.
  for (const char* bad : {"'{\"a\": '", "'[1, 2]'", "'not json'"}) {
    const std::string result = host.Run(std::string("TDManager.OnEvent('e', ") + bad + ", 1)");
    EXPECT_EQ(result.rfind("error:", 0), 0u) << bad << " gave " << result;
  }
  Corvid::AppConst::IsTDEnable = true;
  EXPECT_EQ(host.Run("TDManager.OnEvent('e', 'nope', 1)").rfind("error:", 0), 0u);
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(TDManagerTest, ProfileSettersBeforeOnStartDoNothing) {
  Lua("TDManager.SetProfileName('Early') TDManager.SetProfileLevel(9) TDManager.OnLogin('u1')");
  EXPECT_FALSE(TDManager::curProfile);
  Lua("TDManager.OnStart('app-1', 'desktop', '') TDManager.OnProfileUpdate()");
  // The login goes out with a null profile, as none exists yet. OnStart then makes an empty one,
  // so 'Early' and 9 are lost and the update shows defaults.
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"op":"login","profileId":"u1","profile":null})");
  EXPECT_EQ(lines[2], R"({"op":"profileUpdate","profile":{"name":"","type":0,"level":0,"region":0}})");
}

TEST(DesktopAnalytics, TheEngineWritesToThePersistentDataDirectory) {
  TempDir dir;
  kiln::EngineOptions options = VirtualClock();
  options.persistentData = dir / "data";
  kiln::Engine engine(options);
  engine.analytics().RoleCreated("hero");
  engine.analytics().PageBegin("line\n\"two\"");
  // The engine is still alive here, so the records must reach the file without waiting for its
  // shutdown. The newline in the page name is escaped, which keeps one record to one line.
  EXPECT_EQ(ReadBytes(dir / "data" / kiln::DesktopAnalytics::kFileName),
            "{\"op\":\"roleCreated\",\"name\":\"hero\"}\n{\"op\":\"pageBegin\",\"page\":\"line\\n\\\"two\\\"\"}\n");
}

}  // namespace
}  // namespace corvid::test
