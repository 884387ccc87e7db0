// Scenes found among the scene entries of loaded asset bundles, beside the app package's built-in ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The inner name differs from the file name on purpose: a bundled scene is named by its file.
const Entries kHalls = {
    {"Assets/Textures/Felt.png", "\x89PNG\r\n\x1a\n"},
    {"Assets/Scenes/Hall.kiln", R"({"name": "Inner", "nodes": [{"name": "Table",
       "components": [{"type": "TestProbe", "fields": {"label": "table"}}]}]})"},
    {"Assets/Scenes/Main.kiln", R"({"name": "Main", "nodes": [{"name": "Impostor"}]})"},
    {"Assets/Scenes/Bad.kiln", R"({"name": "Bad", "nodes": [{"name": "N", "layer": "x"}]})"},
};

// Writes zip bundles into a temporary directory and loads them beside the built-in scenes of the
// engine-app fixture. The directory is declared before the engine, so it is destroyed after it.
class BundledSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    test::Probe::Register();
    // The probe log is shared by all tests in the process, so entries left by an earlier test
    // would break the exact comparisons.
    test::Probe::Log().clear();
  }
  // Bundles are unloaded through a static call and don't belong to the engine; one left loaded
  // could answer a scene name in the next test. This runs before the fixture's members are
  // destroyed, so the engine is still alive.
  void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }

  AssetBundle* Load(const std::string& fileName, const Entries& entries) {
    const auto file = dir / fileName;
    int error = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    // The last argument 0 leaves the bytes owned by the caller. libzip reads them only when the
    // archive is closed, so entries must stay alive and unchanged until then.
    for (const auto& [name, bytes] : entries)
      EXPECT_GE(zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), 0), 0);
    // Closing is what writes the archive to disk, so it has to come before the bundle is loaded
    // from the file.
    EXPECT_EQ(zip_close(za), 0);
    AssetBundle* bundle = AssetBundle::LoadFromFile(file);
    EXPECT_NE(bundle, nullptr);
    return bundle;
  }

  test::TempDir dir;
  Engine engine{test::VirtualClock(4, test::Fixture("engine-app"))};
  SceneManager& scenes = engine.scenes();
  std::vector<std::string>& log = test::Probe::Log();
};

TEST_F(BundledSceneTest, LoadsByFileNameOrFullPathInEitherMode) {
  Load("halls.kiln3d", kHalls);
  struct Case {
    const char* name;
    LoadSceneMode mode;
  };
  for (const Case& c : {Case{"Hall", LoadSceneMode::Single}, Case{"Assets/Scenes/Hall.kiln", LoadSceneMode::Single},
                        Case{"Hall", LoadSceneMode::Additive}}) {
    SCOPED_TRACE(c.name);
    // Each case starts again from Main alone. The reference is used only in the additive branch,
    // because a single load destroys this scene.
    Scene& main = scenes.LoadScene("Main");
    // Drops the events of loading Main, so the log holds just what loading Hall causes.
    log.clear();
    Scene& hall = scenes.LoadScene(c.name, c.mode);
    EXPECT_EQ(hall.name(), "Hall");
    // A scene from a bundle has no place in the app's build list, which -1 stands for.
    EXPECT_EQ(hall.buildIndex(), -1);
    EXPECT_EQ(scenes.GetSceneByName("Hall"), &hall);
    EXPECT_NE(engine.Find("Table"), nullptr);
    if (c.mode == LoadSceneMode::Single) {
      EXPECT_EQ(scenes.GetActiveScene(), &hall);
      EXPECT_EQ(scenes.sceneCount(), 1);
      EXPECT_EQ(engine.Find("GameManager"), nullptr);
      // The old scene is disabled and destroyed completely before any component of the new one
      // wakes.
      EXPECT_THAT(log, ElementsAre("manager:OnDisable", "manager:OnDestroy", "button:OnDisable", "button:OnDestroy",
                                   "table:Awake", "table:OnEnable"));
    } else {
      EXPECT_EQ(scenes.GetActiveScene(), &main);
      EXPECT_EQ(scenes.sceneCount(), 2);
      EXPECT_NE(engine.Find("GameManager"), nullptr);
      EXPECT_THAT(log, ElementsAre("table:Awake", "table:OnEnable"));
    }
  }
}

// Both bundles hold a Hall and the first also holds a Main, so the node found after a load tells
// which copy won: Table for the first bundle, Later for the second, Impostor for the bundled Main.
TEST_F(BundledSceneTest, BuiltInScenesComeFirstThenBundlesInLoadOrder) {
  Load("first.kiln3d", kHalls);
  Load("second.kiln3d", {{"Scenes/Hall.kiln", R"({"name": "Hall", "nodes": [{"name": "Later"}]})"},
                         {"Scenes/Lobby.kiln", R"({"name": "Lobby", "nodes": [{"name": "Sofa"}]})"}});
  Scene& main = scenes.LoadScene("Main");
  EXPECT_EQ(main.buildIndex(), 0);
  EXPECT_NE(engine.Find("GameManager"), nullptr);
  EXPECT_EQ(engine.Find("Impostor"), nullptr);
  scenes.LoadScene("Hall");
  EXPECT_NE(engine.Find("Table"), nullptr);
  EXPECT_EQ(engine.Find("Later"), nullptr);
  scenes.LoadScene("Lobby");
  EXPECT_NE(engine.Find("Sofa"), nullptr) << "the second bundle is searched too";
}

TEST_F(BundledSceneTest, UnknownAndMalformedScenesFailAndLoseNothing) {
  test::LogCapture logs;
  AssetBundle* bundle = Load("halls.kiln3d", kHalls);
  scenes.LoadScene("Main");
  auto errorOf = [&](const char* name) -> std::string {
    try {
      scenes.LoadScene(name);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    // Returned when nothing was thrown, so a load that wrongly succeeds shows up as a readable
    // mismatch.
    return "<loaded>";
  };
  // Only file names and full paths name a scene; an image entry is not one.
  for (const char* name : {"Nowhere", "Hall.kiln", "Scenes/Hall.kiln", "Felt"}) {
    EXPECT_EQ(errorOf(name), std::string("scene '") + name + "' is not in the app package or a loaded bundle");
    // An unknown name is refused in the call itself, before any operation exists to report
    // through.
    EXPECT_THROW(scenes.LoadSceneAsync(name), std::runtime_error) << name;
  }
  const std::string bad = errorOf("Bad");
  EXPECT_THAT(bad, StartsWith("AssetBundle 'halls.kiln3d': Assets/Scenes/Bad.kiln: "));
  EXPECT_THAT(bad, HasSubstr("node 'N' \"layer\""));
  // The name Bad is known, so the call succeeds; the malformed text only shows while frames run,
  // and then as a logged error on an operation that still finishes.
  auto op = scenes.LoadSceneAsync("Bad");
  for (int i = 0; i < 4 && !op->isDone(); ++i) engine.RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Assets/Scenes/Bad.kiln"));

  bundle->Unload(true);
  EXPECT_THAT(errorOf("Hall"), HasSubstr("is not in the app package or a loaded bundle"));
  // After all the failed loads Main is still the one open scene, with its nodes intact.
  EXPECT_EQ(scenes.sceneCount(), 1);
  EXPECT_EQ(scenes.GetActiveScene()->name(), "Main");
  EXPECT_NE(engine.Find("GameManager"), nullptr);
}

TEST_F(BundledSceneTest, AsyncLoadTakesTheTextAtOnceAndWaitsItsTurn) {
  AssetBundle* bundle = Load("halls.kiln3d", kHalls);
  scenes.LoadScene("Main");
  auto hall = scenes.LoadSceneAsync("Hall", LoadSceneMode::Additive);
  bundle->Unload(true);  // the load already holds the scene's text
  auto second = scenes.LoadSceneAsync("Second", LoadSceneMode::Additive);
  std::vector<std::string> completions;
  hall->completed = [&](AsyncOperation&) { completions.push_back("Hall"); };
  second->completed = [&](AsyncOperation&) { completions.push_back("Second"); };
  // Holding the first load back keeps its progress at 0.9. Second queues behind it and stops at
  // 0.9 too, although its own activation is allowed.
  hall->allowSceneActivation = false;
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_FLOAT_EQ(hall->progress(), 0.9f);
  EXPECT_FLOAT_EQ(second->progress(), 0.9f);
  EXPECT_FALSE(second->isDone()) << "a later load waits for the one held back";
  EXPECT_EQ(scenes.GetSceneByName("Hall"), nullptr);

  hall->allowSceneActivation = true;
  // The frame limit turns a load that never finishes into a failed check instead of a hang.
  for (int i = 0; i < 3 && !second->isDone(); ++i) engine.RunFrame();
  EXPECT_THAT(completions, ElementsAre("Hall", "Second"));
  Scene* built = scenes.GetSceneByName("Hall");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->buildIndex(), -1);
  EXPECT_NE(engine.Find("Table"), nullptr);
  EXPECT_EQ(scenes.GetActiveScene()->name(), "Main");
}

}  // namespace
}  // namespace kiln
