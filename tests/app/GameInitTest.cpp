/*
 * Boots a small game from files and checks what its first scene leaves behind. Open writes the
 * application's description, a scene holding one Corvid.GameInit component and, if asked, the
 * opening strings; it then starts an engine on them, loads the scene and runs two frames. The
 * language and the log switch are first set to values other than the expected ones, so the checks
 * prove that the start-up changed them.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ShellRegistration.h"
#include "base/AppConst.h"
#include "base/Singleton.h"
#include "engine/DesktopBridge.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "platform/SDKManager.h"
#include "services/LocalizationManager.h"
#include "strata/Logger.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

class GameInitTest : public testing::Test {
 protected:
  // Each test calls this first, since the engine is null until then.
  void Open(bool withStrings) {
    WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.2", "versionCode": 3, "platform": "Android",
      "scenes": ["Opening"]})");
    WriteFile(dir / "app/Scenes/Opening.kiln",
              R"({"name": "Opening", "nodes": [{"name": "Init", "components": [{"type": "Corvid.GameInit"}]}]})");
    if (withStrings)
      WriteFile(dir / "app/Resources/Localization/ChineseSimplified/OpeningString.json", R"({"确定": "OK"})");
    // The types have to be registered before the scene is loaded, because its file refers to the
    // component by name.
    Corvid::RegisterShell();
    auto options = VirtualClock(10, dir / "app");
    options.persistentData = dir / "data";
    engine = std::make_unique<kiln::Engine>(options);
    Corvid::AppConst::Language = Corvid::Language::English;
    Strata::Logger::Loggable = false;
    engine->scenes().LoadScene("Opening");
    engine->RunFrame();
    engine->RunFrame();
  }
  int GameManagers() const {
    int count = 0;
    // Goes through all loaded scenes, so a host that was moved out of the opening scene is counted
    // too.
    for (auto& scene : engine->loadedScenes())
      scene->Walk([&](kiln::Node& node) {
        count += node.name() == "GameManager";
        return true;
      });
    return count;
  }
  // A cast to a reference throws if the bridge is of another type, where a pointer would be null.
  const kiln::DesktopBridge& Bridge() { return dynamic_cast<kiln::DesktopBridge&>(engine->platformBridge()); }

  // Members are destroyed in reverse order, so the engine goes first, while its directory and the
  // log capture still exist.
  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

// Platform, log switches, language and opening strings, then the SDK bridge on the one host node.
TEST_F(GameInitTest, PreparesTheStartAndMakesOneHostNode) {
  Open(true);
  EXPECT_EQ(Corvid::AppConst::Platform, Corvid::PLATFORM_OS_ANDROID);
  EXPECT_TRUE(Strata::Logger::Loggable);
  EXPECT_EQ(Corvid::AppConst::Language, Corvid::Language::ChineseSimplified);
  EXPECT_EQ(Corvid::Singleton1<Corvid::LocalizationManager>::Instance().GetOpeningStr("确定"), "OK");
  EXPECT_EQ(GameManagers(), 1);
  EXPECT_EQ(Bridge().hideSplashCount(), 1) << "the bridge answered Init and the answer hid the splash";
  // The version code 3 and the version 1.0.2 from app.json, joined by a semicolon.
  EXPECT_EQ(SDKManager::Instance()->GetAppVersion(), "3;1.0.2");
  engine->scenes().LoadScene("Opening");
  engine->RunFrame();
  EXPECT_EQ(GameManagers(), 1) << "the host node survives scene loads and is not made twice";
}

TEST_F(GameInitTest, MissingOpeningStringsStillInitialiseTheBridge) {
  Open(false);
  // Without the file the lookup gives an empty text, and the later steps still run: the splash is
  // hidden once and one host is made.
  EXPECT_EQ(Corvid::Singleton1<Corvid::LocalizationManager>::Instance().GetOpeningStr("确定"), "");
  EXPECT_EQ(Bridge().hideSplashCount(), 1);
  EXPECT_EQ(GameManagers(), 1);
}

}  // namespace
}  // namespace corvid::test
