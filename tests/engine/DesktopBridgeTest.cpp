#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/utsname.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/DesktopBridge.h"
#include "engine/Node.h"
#include "tests/engine/TestSupport.h"

namespace kiln::test {
namespace {

// Collects each answer the bridge sends, so tests can check both how many came and what they said.
struct AnswerProbe : Behaviour {
  std::vector<std::string> answers;
  void Answer(const std::string& text) { answers.push_back(text); }
};

// An app package with one scene; `platform` empty leaves app.json's default.
std::filesystem::path WritePackage(const TempDir& dir, std::string_view nameJson, std::string_view versionJson,
                                   std::string_view platform) {
  // The name and version go in as raw JSON, so callers supply the quotes and escapes themselves.
  // This lets a test choose exactly which characters are escaped.
  std::string app = "{\"name\": " + std::string(nameJson) + ", \"version\": " + std::string(versionJson) +
                    ", \"versionCode\": 7, \"scenes\": [\"Boot\"]";
  // The object is still open here; its closing brace is added when the file is written.
  if (!platform.empty()) app += ", \"platform\": \"" + std::string(platform) + "\"";
  WriteFile(dir / "app/app.json", app + "}");
  WriteFile(dir / "app/Scenes/Boot.kiln", R"({"name": "Boot", "nodes": []})");
  return dir / "app";
}

DesktopBridge& Desktop(Engine& engine) {
  // The engine exposes only the general bridge interface. The cast gives access to the recorded
  // calls and counters, and throws if another bridge is installed.
  auto* desktop = dynamic_cast<DesktopBridge*>(&engine.platformBridge());
  if (!desktop) throw std::runtime_error("not the desktop bridge");
  return *desktop;
}

// Copies the text out, since a simdjson string view points into memory owned by its parser. A
// missing key or a value that isn't a string throws.
std::string Text(simdjson::dom::element e, const char* key) { return std::string(std::string_view(e[key])); }

struct BindCase {
  const char* name;
  const char* platform;  // nullptr: no app package at all
  std::string_view className;
  bool bound;
};

TEST(DesktopBridge, BindsTheSdkClassOnlyForAnAndroidPackage) {
  const BindCase cases[] = {
      {"AndroidSdkClass", "Android", DesktopBridge::kSdkClass, true},
      {"DefaultPlatformIsAndroid", "", DesktopBridge::kSdkClass, true},
      {"AndroidOtherClass", "Android", "com.sdk.util.Other", false},
      {"IPhone", "IPhonePlayer", DesktopBridge::kSdkClass, false},
      {"NoPackage", nullptr, DesktopBridge::kSdkClass, false},
  };
  for (const auto& c : cases) {
    // Declared before the engine, so the package outlives it.
    TempDir dir;
    Engine engine(
        VirtualClock(4, c.platform ? WritePackage(dir, "\"a\"", "\"1\"", c.platform) : std::filesystem::path()));
    // The returned value and the state kept by the bridge must agree, also after a refusal.
    EXPECT_EQ(engine.platformBridge().Bind(c.className), c.bound) << c.name;
    EXPECT_EQ(Desktop(engine).bound(), c.bound) << c.name;
  }
}

TEST(DesktopBridge, AnswersInitOnTheFrameThreadWithTheAppInfoOfThePackage) {
  // The answer is addressed by method name, so the method has to be registered under that name.
  // The registry keeps one entry per type, so another test may register it again.
  ComponentRegistry::Instance().Register<AnswerProbe>("test.AnswerProbe").Method("Answer", &AnswerProbe::Answer);
  TempDir dir;
  // Quotes and backslashes must survive both levels of JSON: the AppInfo text inside the envelope.
  const auto root = WritePackage(dir, R"("bridge \"app\"")", R"("2.3\\4")", "Android");
  Engine engine(VirtualClock(4, root));
  auto* probe = Node::Create("SdkHost")->AddComponent<AnswerProbe>();
  DesktopBridge& bridge = Desktop(engine);
  ASSERT_TRUE(bridge.Bind(DesktopBridge::kSdkClass));

  bridge.CallStatic("Init", {"SdkHost", "Answer"});
  EXPECT_TRUE(probe->answers.empty()) << "answers come as platform messages, not from inside the call";
  engine.RunFrame();
  ASSERT_EQ(probe->answers.size(), 1u);

  // Two parsers are needed because a simdjson parser reuses its memory: parsing msg with the first
  // one would invalidate the envelope.
  simdjson::dom::parser envelopeParser, infoParser;
  simdjson::dom::element envelope, info;
  ASSERT_EQ(envelopeParser.parse(probe->answers[0]).get(envelope), simdjson::SUCCESS) << probe->answers[0];
  EXPECT_EQ(int64_t(envelope["code"]), 0);
  EXPECT_EQ(Text(envelope, "param"), "");
  EXPECT_EQ(simdjson::dom::array(envelope["paramArr"]).size(), 0u);
  EXPECT_TRUE(envelope["msgbody"].is_null());
  // msg is itself a JSON document stored as a string, so it needs a second parse.
  const std::string msg = Text(envelope, "msg");
  ASSERT_EQ(infoParser.parse(msg).get(info), simdjson::SUCCESS) << msg;

  // The package name is a fixed prefix followed by the app name, unchanged even with quotes in it.
  EXPECT_EQ(Text(info, "packageName"), "com.corvid.bridge \"app\"");
  EXPECT_EQ(Text(info, "appName"), "bridge \"app\"");
  EXPECT_EQ(int64_t(info["versionCode"]), 7);
  EXPECT_EQ(Text(info, "versionName"), "2.3\\4");
  // The path is reported absolute, normalised and with forward slashes, whatever form the engine
  // was given.
  EXPECT_EQ(Text(info, "appPath"), std::filesystem::absolute(root).lexically_normal().generic_string());
  EXPECT_EQ(Text(info, "metaChannel"), "desktop");
  // The app size is the sum over the files of the package, here the two that WritePackage wrote.
  const auto size =
      std::filesystem::file_size(root / "app.json") + std::filesystem::file_size(root / "Scenes/Boot.kiln");
  EXPECT_EQ(int64_t(info["appSize"]), static_cast<int64_t>(size));
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_EQ(Text(info, "deviceModel"), system.machine);
  EXPECT_EQ(Text(info, "osInfo"), std::string(system.sysname) + " " + system.release);
  // The time changes from run to run, so it is only required to be present.
  EXPECT_FALSE(Text(info, "nowTime").empty());
  // Nothing that identifies the machine or its user leaves the desktop bridge.
  for (const char* key : {"imei", "meid", "oaid", "oaidMD5", "androidID", "deviceID", "ipAddress", "publicIP"})
    EXPECT_EQ(Text(info, key), "") << key;
}

TEST(DesktopBridge, RecordsEveryCallAndAnswersOnlyInitWhenBound) {
  ComponentRegistry::Instance().Register<AnswerProbe>("test.AnswerProbe").Method("Answer", &AnswerProbe::Answer);
  LogCapture log;
  TempDir dir;
  Engine engine(VirtualClock(4, WritePackage(dir, "\"a\"", "\"1\"", "Android")));
  auto* probe = Node::Create("SdkHost")->AddComponent<AnswerProbe>();
  DesktopBridge& bridge = Desktop(engine);

  // Recorded but without effect: it gets no answer, not even once the class is bound below.
  bridge.CallStatic("Init", {"SdkHost", "Answer"});  // no class bound yet
  bridge.CallStatic("HideSplash", {""});
  ASSERT_TRUE(bridge.Bind(DesktopBridge::kSdkClass));
  bridge.CallStatic("Pay", {"Answer", R"({"OrderId":"9"})"});
  bridge.CallStatic("Login", {"Answer", int32_t{3}});
  bridge.CallStatic("HideSplash", {""});
  bridge.CallStatic("Init", {"SdkHost"});  // malformed: no answer method
  // Answers travel as platform messages, so a few frames give any unwanted one the chance to
  // arrive.
  for (int i = 0; i < 3; ++i) engine.RunFrame();

  EXPECT_TRUE(probe->answers.empty()) << "only a bound Init is answered; the rest come from the timeline";
  // HideSplash was called twice, but only the call made after binding counts.
  EXPECT_EQ(bridge.hideSplashCount(), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Init takes the node name and the answer method"));
  const auto& calls = bridge.calls();
  ASSERT_EQ(calls.size(), 6u);
  // The flag is the binding state at the moment of each call, so the first two stay false although
  // the class was bound later.
  const std::vector<std::pair<std::string, bool>> expected = {{"Init", false}, {"HideSplash", false}, {"Pay", true},
                                                              {"Login", true}, {"HideSplash", true},  {"Init", true}};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].method, expected[i].first) << i;
    EXPECT_EQ(calls[i].bound, expected[i].second) << i;
  }
  // Arguments keep their types: the 3 is compared as an int32, not as text.
  EXPECT_EQ(calls[3].args, (std::vector<BridgeArg>{"Answer", int32_t{3}}));
}

TEST(EnginePlatformBridge, DesktopUntilReplacedAndAgainAfterNull) {
  struct Silent : PlatformBridge {
    bool Bind(std::string_view) override { return true; }
    void CallStatic(std::string_view, const std::vector<BridgeArg>&) override {}
  };
  Engine engine(VirtualClock());
  // A weak handle, which doesn't keep the bridge alive; it can expire only if the engine lets go
  // of the old bridge.
  auto before = engine.platformBridgeHandle();
  ASSERT_NE(dynamic_cast<DesktopBridge*>(&engine.platformBridge()), nullptr);
  auto silent = std::make_shared<Silent>();
  engine.SetPlatformBridge(silent);
  EXPECT_EQ(&engine.platformBridge(), silent.get());
  EXPECT_TRUE(before.expired()) << "holders of the old bridge see it gone";
  // Null doesn't leave the engine without a bridge but brings a desktop one back.
  engine.SetPlatformBridge(nullptr);
  EXPECT_NE(dynamic_cast<DesktopBridge*>(&engine.platformBridge()), nullptr);
}

}  // namespace
}  // namespace kiln::test
