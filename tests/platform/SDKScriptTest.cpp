/*
 * Sends platform messages to the GameManager node of a running script host and reads back what the
 * Lua table SDKHandler heard, then calls the managers from Lua in the other direction. SetUp
 * registers the host's Lua manager with AppFacade and installs the recording handlers before any
 * message is sent, then touches SDKManager.Instance so that a receiver exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/AppFacade.h"
#include "app/ShellRegistration.h"
#include "base/ManagerName.h"
#include "platform/SDKManager.h"
#include "tests/platform/PlatformFixture.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// SDKHandler records every call as "Name:text"; HandlerInit is defined too, so a call to it would show.
constexpr const char* kRecordingHandler = R"(
SDKHandler = {}
heard = {}
for _, name in ipairs({"HandlerInit", "HandlerLogin", "HandlerLogout", "HandlerCreateRole", "HandlerUpdateRole",
                       "HandlerPay", "HandlerExit", "HandlerOnPause", "HandlerOnResume", "HandlerInstallApk",
                       "HandlerCustomMethod"}) do
  SDKHandler[name] = function(text) heard[#heard + 1] = name .. ":" .. text end
end
)";

class SdkScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();
    ASSERT_TRUE(host.Start());
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, host.manager);
    ASSERT_EQ(host.Run(kRecordingHandler), "ok:nil");
    ASSERT_EQ(host.Run("return SDKManager.Instance ~= nil"), "ok:true");  // joins the host's "GameManager"
  }
  // Run answers "ok:" followed by the value, so dropping three characters leaves the joined list,
  // empty when nothing was heard.
  std::string Heard() { return host.Run("return table.concat(heard, ' | ')").substr(3); }

  LogCapture log;
  ScriptHost host;
};

TEST_F(SdkScripts, EachAnswerMessageReachesTheHandlerOfTheSameNameWithItsText) {
  const char* forwarded[] = {"HandlerLogin",      "HandlerLogout",      "HandlerCreateRole", "HandlerUpdateRole",
                             "HandlerPay",        "HandlerExit",        "HandlerOnPause",    "HandlerOnResume",
                             "HandlerInstallApk", "HandlerCustomMethod"};
  for (const char* method : forwarded) {
    ASSERT_EQ(host.Run("heard = {}"), "ok:nil");
    // One answer is a bare word and the others mix a name with JSON, quotes and spaces, so
    // parsing, trimming or escaping on the way would show.
    const std::string text = method == std::string("HandlerPay") ? "ok" : std::string(method) + " {\"a\": \"b c\"}";
    host.engine.SendPlatformMessage("GameManager", method, text);
    host.Frames(1);
    EXPECT_EQ(Heard(), std::string(method) + ":" + text);
  }
  ASSERT_EQ(host.Run("heard = {}"), "ok:nil");
  host.engine.SendPlatformMessage("GameManager", "HandlerInit", R"({"code":0,"msg":""})");
  host.Frames(1);
  EXPECT_EQ(Heard(), "") << "the initialisation answer stays in the shell";
  // Without this check the empty list above would also pass if HandlerInit had reached no
  // receiver.
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Warning, "has no receiver")) << log.Dump();
}

TEST_F(SdkScripts, ScriptsSeeTheFacadeItsSingletonBasesAndTheAppInfo) {
  auto recorder = std::make_shared<RecordingBridge>();
  host.engine.SetPlatformBridge(recorder);
  EXPECT_EQ(host.Run("return SDKManager.Instance:GetAppVersion() == '' and SDKManager.Instance:GetAppInfo() == nil"),
            "ok:true");
  // The angle brackets are not legal in a Lua identifier, so the type is looked up as a string key
  // of _G.
  EXPECT_EQ(host.Run("return _G['Singleton<SDKManager>'].Instance == SDKManager.Instance"), "ok:true");
  EXPECT_EQ(host.Run("return _G['Singleton<JavaManager>'].Instance == JavaManager.Instance"), "ok:true");
  EXPECT_EQ(host.Run("return _G['Singleton<IOSManager>'].Instance.node.name"), "ok:GameManager");

  const std::string bad = host.Run("return select(2, pcall(function() SDKManager.Instance:HandlerInit('{bad') end))");
  EXPECT_NE(bad.find("CallBackInfo is not valid JSON"), std::string::npos) << bad;
  // The text is unescaped twice: Lua turns each doubled backslash into one, and the outer JSON
  // parse then reads backslash and quote as a quote inside msg.
  EXPECT_EQ(
      host.Run(
          R"(SDKManager.Instance:HandlerInit('{"code":0,"msg":"{\\"versionCode\\":12,\\"versionName\\":\\"1.0.12\\"}"}')
                        local info = SDKManager.Instance:GetAppInfo()
                        return SDKManager.Instance:GetAppVersion() .. ' ' .. info.versionCode .. ' ' .. info.versionName)"),
      "ok:12;1.0.12 12 1.0.12");
  // 2^40 does not fit in 32 bits, so it comes back intact only from a wider type.
  EXPECT_EQ(
      host.Run("local a = SDKManager.AppInfo() a.appSize = 2^40 a.osInfo = 'x' return a.appSize == 2^40 and a.osInfo"),
      "ok:x");

  // HandlerInit above hid the splash through this recorder, so that call is cleared before the
  // comparison.
  recorder->calls.clear();
  ASSERT_EQ(host.Run("JavaManager.Instance:Login('cb', 2) SDKManager.Instance:Pay('{}')"), "ok:nil");
  EXPECT_EQ(recorder->calls,
            (std::vector<RecordingBridge::Call>{{"Login", {"cb", int32_t{2}}}, {"Pay", {"HandlerPay", "{}"}}}));
}

}  // namespace
}  // namespace corvid::test
