#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ShellRegistration.h"
#include "base/AppConst.h"
#include "engine/DesktopBridge.h"
#include "engine/Engine.h"
#include "engine/PlatformBridge.h"
#include "engine/SceneManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {

// A platform whose class binds as the test says (every time unless told otherwise) and that records calls.
class RecordingBridge : public kiln::PlatformBridge {
 public:
  struct Call {
    std::string method;
    std::vector<kiln::BridgeArg> args;
    bool operator==(const Call&) const = default;
  };
  bool Bind(std::string_view className) override {
    bindAttempts.emplace_back(className);
    if (bindResults.empty()) return bindsByDefault;
    const bool bound = bindResults.front();
    bindResults.pop_front();
    return bound;
  }
  void CallStatic(std::string_view method, const std::vector<kiln::BridgeArg>& args) override {
    calls.push_back({std::string(method), args});
  }

  bool bindsByDefault = true;
  std::deque<bool> bindResults;  // answers to the next binds, before the default
  std::vector<std::string> bindAttempts;
  std::vector<Call> calls;
};

// An app package for the platform, with two empty scenes and "Hosted" whose root is named "GameManager".
inline std::filesystem::path WriteSdkPackage(const std::filesystem::path& root, std::string_view platform) {
  WriteFile(root / "app.json", R"({"name": "sdk-app", "version": "2.3.4", "versionCode": 7, "platform": ")" +
                                   std::string(platform) + R"(", "scenes": ["Boot", "Other", "Hosted"]})");
  WriteFile(root / "Scenes/Boot.kiln", R"({"name": "Boot", "nodes": []})");
  WriteFile(root / "Scenes/Other.kiln", R"({"name": "Other", "nodes": [{"name": "Other"}]})");
  WriteFile(root / "Scenes/Hosted.kiln", R"({"name": "Hosted", "nodes": [{"name": "GameManager"}]})");
  return root;
}

// An engine over an SDK package with its first scene loaded; the channel is put back afterwards.
class PlatformTest : public ::testing::Test {
 protected:
  explicit PlatformTest(std::string_view platform = "Android")
      : engine(VirtualClock(4, WriteSdkPackage(dir / "app", platform))) {
    Corvid::RegisterShell();
    engine.scenes().LoadScene("Boot");
  }
  ~PlatformTest() override { Corvid::AppConst::Channel = savedChannel; }

  kiln::DesktopBridge& Desktop() { return dynamic_cast<kiln::DesktopBridge&>(engine.platformBridge()); }
  std::shared_ptr<RecordingBridge> InstallRecorder() {
    auto recorder = std::make_shared<RecordingBridge>();
    engine.SetPlatformBridge(recorder);
    return recorder;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }

  const std::string savedChannel = Corvid::AppConst::Channel;
  LogCapture log;
  TempDir dir;
  kiln::Engine engine;
};

}  // namespace corvid::test
