/*
 * Checks SDKManager and JavaManager against a platform bridge: either the engine's desktop one,
 * which answers Init, or a recorder that only notes calls. A call leaves through CallStatic,
 * mostly with the name of a handler, and the answer comes back as a message to the GameManager
 * node on a later frame. The Java class is bound when the managers are created, so a recorder must
 * be installed before the first Instance() to see that bind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/AppConst.h"
#include "base/ScriptError.h"
#include "platform/JavaManager.h"
#include "platform/SDKManager.h"
#include "tests/platform/PlatformFixture.h"

namespace corvid::test {
namespace {

using Call = RecordingBridge::Call;

// The quotes stay backslash-escaped because this object travels as text inside the msg string of
// another one. Answer adds the outer quotes and escapes nothing itself.
constexpr const char* kAppInfo =
    R"({\"packageName\":\"com.example.cards\",\"versionCode\":12,\"versionName\":\"1.0.12\",\"metaChannel\":\"huawei\"})";

std::string Answer(std::string_view msgJsonText) {
  return R"({"code":0,"msg":")" + std::string(msgJsonText) + R"(","param":"","paramArr":[],"msgbody":null})";
}

size_t HideSplashCalls(const RecordingBridge& bridge) {
  size_t n = 0;
  for (const auto& call : bridge.calls) n += call.method == "HideSplash";
  return n;
}

using SdkOnAndroid = PlatformTest;

TEST_F(SdkOnAndroid, TheDesktopAnswerToInitBringsThePackagesVersionAndChannel) {
  SDKManager* sdk = SDKManager::Instance();
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(sdk->GetAppVersion(), "");
  EXPECT_EQ(sdk->GetPackageName(), "");
  sdk->Init();
  EXPECT_EQ(sdk->GetAppVersion(), "") << "the answer arrives as a message on a later frame";
  // This frame delivers the queued answer. The version is versionCode 7 and version 2.3.4 from
  // app.json, joined by a semicolon.
  Frames(1);
  EXPECT_EQ(sdk->GetAppVersion(), "7;2.3.4");
  EXPECT_EQ(sdk->GetPackageName(), "com.corvid.sdk-app");
  ASSERT_NE(sdk->GetAppInfo(), nullptr);
  EXPECT_EQ(sdk->GetAppInfo()->appName, "sdk-app");
  EXPECT_EQ(Corvid::AppConst::Channel, "desktop");
  EXPECT_EQ(Desktop().hideSplashCount(), 1);
}

struct InitCase {
  const char* name;
  std::string content;
  std::string version;  // GetAppVersion afterwards
  std::string channel;  // empty: unchanged
  std::string error;    // empty: no error
};

TEST_F(SdkOnAndroid, HandlerInitStoresTheAppInfoSetsTheChannelAndHidesTheSplash) {
  // Two layers are parsed in turn: the outer CallBackInfo, then the AppInfo text in its msg. Null
  // or absent members keep their defaults and an empty or null msg means no app info, while broken
  // JSON or a wrong type raises an error naming the layer.
  const InitCase cases[] = {
      {"WithAppInfo", Answer(kAppInfo), "12;1.0.12", "huawei", ""},
      {"EmptyMsg", Answer(""), "", "", ""},
      {"NoMsg", R"({"code":3})", "", "", ""},
      {"NullAnswer", "null", "", "", ""},
      {"NullAppInfo", Answer("null"), "", "", ""},
      {"NotJson", R"({"code":0,"msg":)", "", "", "CallBackInfo is not valid JSON"},
      {"NotAnObject", "[1]", "", "", "CallBackInfo must be a JSON object"},
      {"MistypedCode", R"({"code":"0","msg":""})", "", "", "CallBackInfo.code must be a 32-bit integer"},
      {"MistypedParamArr", R"({"code":0,"paramArr":["a",1]})", "", "", "CallBackInfo.paramArr must be an array of strings"},
      {"NullMembersKeepDefaults", R"({"code":null,"msg":null,"paramArr":null,"msgbody":null})", "", "", ""},
      {"AppInfoNotJson", Answer("{oops"), "", "", "AppInfo is not valid JSON"},
      {"MistypedVersionCode", Answer(R"({\"versionCode\":\"12\"})"), "", "",
       "AppInfo.versionCode must be a 32-bit integer"},
  };
  auto recorder = InstallRecorder();
  SDKManager* sdk = SDKManager::Instance();
  for (const auto& c : cases) {
    // The singleton and the static channel live on across cases, so both are reset to keep one
    // result from passing as the next.
    sdk->curAppInfo.reset();
    Corvid::AppConst::Channel = "before";
    recorder->calls.clear();
    std::string error;
    try {
      sdk->HandlerInit(c.content);
    } catch (const Corvid::ScriptError& e) {
      error = e.message();
    }
    if (c.error.empty())
      EXPECT_EQ(error, "") << c.name;
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(sdk->GetAppVersion(), c.version) << c.name;
    EXPECT_EQ(Corvid::AppConst::Channel, c.channel.empty() ? "before" : c.channel) << c.name;
    // An accepted answer hides the splash even when it brings no app info; a parse error is raised
    // before that call is made.
    EXPECT_EQ(HideSplashCalls(*recorder), c.error.empty() ? 1u : 0u) << c.name;
  }
}

TEST_F(SdkOnAndroid, AMalformedInitAnswerIsReportedByTheEngineAndChangesNothing) {
  std::vector<std::string> reported;
  engine.SetExceptionHandler([&](const std::exception& e) { reported.emplace_back(e.what()); });
  auto recorder = InstallRecorder();
  SDKManager* sdk = SDKManager::Instance();
  sdk->HandlerInit(Answer(kAppInfo));
  const auto info = sdk->GetAppInfo();
  // The good answer has set the channel already, so a different value here would reveal a bad
  // answer setting it again.
  Corvid::AppConst::Channel = "changed by scripts";

  // The first message lacks the closing brace of the outer object, so CallBackInfo fails. The
  // second is whole outside but cut short inside msg, so it fails in AppInfo and its versionCode
  // is not stored.
  engine.SendPlatformMessage("GameManager", "HandlerInit", R"({"code":0,"msg":"{\"imei\":\"35\"")");
  engine.SendPlatformMessage("GameManager", "HandlerInit", Answer(R"({\"versionCode\":12,\"imei\":\"35\")"));
  Frames(1);

  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[0].find("CallBackInfo is not valid JSON"), std::string::npos) << reported[0];
  EXPECT_NE(reported[1].find("AppInfo is not valid JSON"), std::string::npos) << reported[1];
  for (const auto& text : reported) EXPECT_EQ(text.find("35"), std::string::npos) << "the answer stays out of the log";
  EXPECT_EQ(sdk->GetAppInfo(), info);
  EXPECT_EQ(sdk->GetAppVersion(), "12;1.0.12");
  EXPECT_EQ(Corvid::AppConst::Channel, "changed by scripts");
  EXPECT_EQ(HideSplashCalls(*recorder), 1u) << "only the good answer hid the splash";
}

struct JavaCase {
  const char* name;
  std::function<void(SDKManager&)> call;
  Call expected;
};

TEST_F(SdkOnAndroid, EachOperationMakesItsJavaCallWithTheArgumentsInOrder) {
  // The place of the handler name differs: Login puts it first, Init and InstallApk second,
  // CustomMethod between the method and its data, and HideSplash passes none. int32_t{3} pins the
  // type of the login argument as well as its value.
  const JavaCase cases[] = {
      {"Init", [](SDKManager& s) { s.Init(); }, {"Init", {"GameManager", "HandlerInit"}}},
      {"Login", [](SDKManager& s) { s.Login(3); }, {"Login", {"HandlerLogin", int32_t{3}}}},
      {"Logout", [](SDKManager& s) { s.Logout(); }, {"Logout", {"HandlerLogout"}}},
      {"CreateRole",
       [](SDKManager& s) { s.CreateRole(R"({"UserID":"1"})"); },
       {"CreateRole", {"HandlerCreateRole", R"({"UserID":"1"})"}}},
      {"UpdateRole",
       [](SDKManager& s) { s.UpdateRole(R"({"UserLevel":"2"})"); },
       {"UpdateRole", {"HandlerUpdateRole", R"({"UserLevel":"2"})"}}},
      {"Pay", [](SDKManager& s) { s.Pay(R"({"OrderId":"9"})"); }, {"Pay", {"HandlerPay", R"({"OrderId":"9"})"}}},
      {"Exit", [](SDKManager& s) { s.Exit(); }, {"Exit", {"HandlerExit", ""}}},
      {"HideSplash", [](SDKManager& s) { s.HideSplash(); }, {"HideSplash", {""}}},
      {"InstallApk",
       [](SDKManager& s) { s.InstallApk("/data/app.apk"); },
       {"InstallApk", {"/data/app.apk", "HandlerInstallApk"}}},
      {"CustomMethod",
       [](SDKManager& s) { s.CustomMethod("share", "{}"); },
       {"CustomMethod", {"share", "HandlerCustomMethod", "{}"}}},
  };
  auto recorder = InstallRecorder();
  SDKManager* sdk = SDKManager::Instance();
  for (const auto& c : cases) {
    recorder->calls.clear();
    c.call(*sdk);
    EXPECT_EQ(recorder->calls, std::vector<Call>{c.expected}) << c.name;
  }
  EXPECT_EQ(recorder->bindAttempts, std::vector<std::string>{"com.sdk.util.ReceiveMessageHelper"})
      << "bound once, at creation";
}

TEST_F(SdkOnAndroid, BindingIsRetriedOnEveryCallUntilItWorksAndAgainForANewBridge) {
  auto first = InstallRecorder();
  // Creation uses up the first false and Logout("a") the second, so "a" is dropped. "b" binds by
  // the default and goes through, and "c" reuses that bind, which makes three attempts.
  first->bindResults = {false, false};
  JavaManager* java = JavaManager::Instance();
  EXPECT_EQ(first->bindAttempts.size(), 1u) << "bound at creation";
  java->Logout("a");
  EXPECT_TRUE(first->calls.empty()) << "no class: the call is skipped";
  java->Logout("b");
  java->Logout("c");
  EXPECT_EQ(first->bindAttempts.size(), 3u);
  EXPECT_EQ(first->calls, (std::vector<Call>{{"Logout", {"b"}}, {"Logout", {"c"}}}));

  // A bind belongs to one bridge, so the next call binds the class once on the new bridge before
  // it goes out.
  auto second = InstallRecorder();
  java->Logout("d");
  EXPECT_EQ(first->calls.size(), 2u) << "a replaced bridge gets nothing more";
  EXPECT_EQ(second->bindAttempts.size(), 1u);
  EXPECT_EQ(second->calls, (std::vector<Call>{{"Logout", {"d"}}}));
}

TEST_F(SdkOnAndroid, TheHostNodeIsMadeOnceAndOutlivesSceneLoads) {
  for (const char* start : {"Boot", "Hosted"}) {
    engine.scenes().LoadScene(start);
    // The host left by the Boot round sits in the persistent scene and would compete with the root
    // of Hosted. Destruction waits for the end of the frame, so a frame has to pass before Init
    // looks for a node to join.
    if (auto* old = engine.Find("GameManager"); old && old->scene() == engine.persistentSceneIfAny()) {
      kiln::Destroy(old);
      Frames(1);
    }
    SDKManager::Instance()->Init();
    Frames(1);
    size_t hosts = 0;
    for (auto& scene : engine.loadedScenes())
      scene->Walk([&](kiln::Node& n) {
        hosts += n.name() == "GameManager";
        return true;
      });
    // Boot has no such node, so one is made; Hosted brings its own, which the managers must join
    // instead of adding a second.
    EXPECT_EQ(hosts, 1u) << start;
    kiln::Node* host = engine.Find("GameManager");
    ASSERT_NE(host, nullptr) << start;
    EXPECT_EQ(SDKManager::Instance()->node(), host) << start;
    EXPECT_EQ(JavaManager::Instance()->node(), host) << start;

    engine.scenes().LoadScene("Other");
    Frames(1);
    EXPECT_EQ(engine.Find("GameManager"), host) << start << ": the host node survives the scene change";
    EXPECT_EQ(host->GetComponent<SDKManager>(), SDKManager::Instance()) << start;
    EXPECT_EQ(SDKManager::Instance()->GetAppVersion(), "7;2.3.4") << start;
  }
}

class SdkOnIPhone : public PlatformTest {
 protected:
  SdkOnIPhone() : PlatformTest("IPhonePlayer") {}
};

TEST_F(SdkOnIPhone, WithoutTheJavaClassEveryCallIsSkipped) {
  SDKManager* sdk = SDKManager::Instance();
  sdk->Init();
  sdk->Login(1);
  sdk->Pay("{}");
  sdk->HideSplash();
  sdk->Exit();
  // Two frames leave time for an answer to arrive, so the empty version and app info show that
  // none was sent.
  Frames(2);
  EXPECT_TRUE(Desktop().calls().empty());
  EXPECT_EQ(Desktop().hideSplashCount(), 0);
  EXPECT_EQ(sdk->GetAppVersion(), "");
  EXPECT_EQ(sdk->GetPackageName(), "");
  EXPECT_EQ(sdk->GetAppInfo(), nullptr);
  EXPECT_EQ(Corvid::AppConst::Channel, savedChannel);
}

}  // namespace
}  // namespace corvid::test
