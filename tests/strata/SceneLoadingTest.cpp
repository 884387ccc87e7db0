/*
 * Drives scene loads, asset loads and node instantiation through whole engine frames, and compares
 * what the Strata objects report with what the engine holds. Each test calls Open() on the content
 * fixture first, starts a request, and then runs frames until a condition on the returned object
 * holds or a few frames have passed. The scene pointers, the caches and the list of loaded bundles
 * are static, so the tests read them directly to see that a release went all the way down.
 * Unloading takes effect in later frames, which is why checks on released objects come after more
 * frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "strata/Asset.h"
#include "strata/BundledScene.h"
#include "strata/Dependencies.h"
#include "strata/InstantiateObject.h"
#include "strata/Scene.h"
#include "tests/support/ContentFixture.h"

namespace corvid::test {
namespace {

using Strata::LoadableStatus;
using Strata::Scene;

class SceneLoading : public ContentFixture {
 protected:
  // Returns once the scene is done, whether it loaded or failed, so callers check status or error
  // themselves. A wait that runs out is recorded with EXPECT, because a gtest ASSERT cannot be
  // used in a function that returns a value.
  std::shared_ptr<Scene> LoadAndWait(const std::string& path, bool additive = false) {
    auto scene = Scene::LoadAsync(path, {}, additive);
    EXPECT_TRUE(RunUntil([&] { return scene->isDone(); })) << log.Dump();
    return scene;
  }
  // Asks the engine's own scene manager, so a status that Strata reports can be checked against an
  // independent source.
  bool EngineHas(const std::string& name) const { return engine->scenes().GetSceneByName(name) != nullptr; }
  static size_t LoadedBundles() { return kiln::AssetBundle::GetAllLoadedAssetBundles().size(); }
};

// A bundled scene loads after its bundles, as the main scene; callbacks and listeners run once; built-in
// scenes load by their file name.
TEST_F(SceneLoading, BundledAndBuiltInScenesLoadAsSingleScenes) {
  Open();
  std::vector<std::string> events;
  const auto loaded =
      Scene::onSceneLoaded.Subscribe([&](const auto& s) { events.push_back("loaded " + s->sceneName); });
  const auto unloaded =
      Scene::onSceneUnloaded.Subscribe([&](const auto& s) { events.push_back("unloaded " + s->sceneName); });
  int calls = 0;
  float lastProgress = 0;
  bool backwards = false;
  auto hall = Scene::LoadAsync("Assets/Scenes/Hall.kiln", [&](const auto&) { ++calls; });
  hall->updated = [&](const auto& s) {
    // The flag stays set once progress has dropped, so a single step back at any update is still
    // seen after the load has finished.
    backwards = backwards || s->progress < lastProgress;
    lastProgress = s->progress;
  };
  // The runtime type shows which kind of load the path selected: a scene from the bundles is a
  // BundledScene, while Main.kiln below is a plain Scene.
  ASSERT_NE(std::dynamic_pointer_cast<Strata::BundledScene>(hall), nullptr);
  EXPECT_EQ(Scene::current, hall);
  EXPECT_TRUE(Scene::InTransition());
  // Waits for the caller's callback and not just for isDone(), so the checks that follow see the
  // state after completion was announced.
  ASSERT_TRUE(RunUntil([&] { return calls == 1; })) << log.Dump();
  EXPECT_EQ(hall->status, LoadableStatus::SuccessToLoad) << hall->error;
  EXPECT_FALSE(backwards);
  EXPECT_EQ(Scene::main, hall);
  EXPECT_TRUE(EngineHas("Hall"));
  EXPECT_NE(engine->Find("HallRoot"), nullptr);
  EXPECT_FALSE(Scene::InTransition());
  EXPECT_EQ(LoadedBundles(), 2u);  // scenes and config

  auto main = LoadAndWait("Main.kiln");
  EXPECT_EQ(main->status, LoadableStatus::SuccessToLoad) << main->error;
  // typeid compares the exact type. A dynamic cast to Scene would also succeed for a BundledScene
  // and so would prove nothing.
  EXPECT_EQ(typeid(*main), typeid(Scene));
  EXPECT_TRUE(EngineHas("Main"));
  EXPECT_FALSE(EngineHas("Hall"));
  // The replaced scene is not released in the same step as the new one finishes; these frames let
  // its unload and that of its bundles go through.
  RunFrames(2);
  EXPECT_EQ(hall->status, LoadableStatus::Unloaded) << "the previous single scene is released";
  EXPECT_EQ(LoadedBundles(), 0u);
  // The order is part of the contract: Main is announced as loaded before Hall is announced as
  // unloaded.
  EXPECT_EQ(events, (std::vector<std::string>{"loaded Hall", "loaded Main", "unloaded Hall"}));
}

// Additive scenes belong to the main scene: unloading one asks the engine to unload it; loading a new single
// scene releases the old one with its additive scenes.
TEST_F(SceneLoading, AdditiveScenesGoWithTheirMainScene) {
  Open();
  auto hall = LoadAndWait("Assets/Scenes/Hall.kiln");
  auto room = LoadAndWait("Assets/Scenes/Room.kiln", true);
  auto side = Scene::LoadAdditiveAsync("Assets/Scenes/Side.kiln");
  ASSERT_TRUE(RunUntil([&] { return side->isDone(); }));
  ASSERT_EQ(room->status, LoadableStatus::SuccessToLoad) << room->error;
  // parent has to be locked, so an additive scene does not keep its main scene alive, while the
  // main scene holds shared pointers to its additives.
  EXPECT_EQ(room->parent.lock(), hall);
  EXPECT_EQ(hall->additives, (std::vector<std::shared_ptr<Scene>>{room, side}));
  EXPECT_TRUE(EngineHas("Hall") && EngineHas("Room") && EngineHas("Side"));
  EXPECT_EQ(Scene::main, hall);

  side->Release();
  // Release() only starts the engine's unload, so frames must run before the scene is gone.
  EXPECT_TRUE(RunUntil([&] { return !EngineHas("Side"); }));
  EXPECT_EQ(side->status, LoadableStatus::Unloaded);
  EXPECT_EQ(hall->additives, (std::vector<std::shared_ptr<Scene>>{room}));
  EXPECT_TRUE(EngineHas("Room"));

  auto main = LoadAndWait("Main.kiln");
  // The result is not tested here; if the condition does not come true, the status checks below
  // report it.
  RunUntil([&] { return room->status == LoadableStatus::Unloaded; });
  EXPECT_EQ(hall->status, LoadableStatus::Unloaded);
  EXPECT_EQ(room->status, LoadableStatus::Unloaded);
  EXPECT_TRUE(hall->additives.empty());
  EXPECT_TRUE(Strata::Dependencies::Cache().empty());
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_TRUE(EngineHas("Main"));
}

// Nothing unused is unloaded while a scene is loading: the next scene may want it.
TEST_F(SceneLoading, UnusedLoadablesWaitForTheTransition) {
  Open();
  auto config = Strata::Asset::Load("Assets/Config/config.xml", kiln::AssetType::Text);
  ASSERT_TRUE(config->asset);
  // The load must start before the release below. The transition it opens is what holds back the
  // unloading of config, whose only reference is about to go.
  auto hall = Scene::LoadAsync("Assets/Scenes/Hall.kiln");
  config->Release();
  engine->RunFrame();
  EXPECT_EQ(config->status, LoadableStatus::SuccessToLoad) << "kept during the transition";
  ASSERT_TRUE(RunUntil([&] { return hall->isDone(); }));
  RunFrames(2);
  EXPECT_EQ(config->status, LoadableStatus::Unloaded);
  // The asset gave up its hold on the config bundle, but Hall depends on that bundle too, so the
  // count stays at two: the scenes bundle and config.
  EXPECT_EQ(LoadedBundles(), 2u) << "config stays for the scene that needs it";
}

// Errors: empty and unknown paths.
TEST_F(SceneLoading, UnknownScenesFail) {
  Open();
  // An empty path throws at the call, while an unknown path gives back a scene object that ends
  // with an error.
  EXPECT_THROW(Scene::LoadAsync(""), std::invalid_argument);
  auto missing = LoadAndWait("Nowhere.kiln");
  EXPECT_EQ(missing->error, "operation == null");
  EXPECT_TRUE(log.Contains("Unable to load Scene Nowhere.kiln with error: operation == null"));
  // The synchronous load fails with a different text from the asynchronous one: it names the
  // scene, so only that name is looked for.
  auto now = Scene::Load("Nowhere.kiln");
  EXPECT_TRUE(now->isDone());
  EXPECT_NE(now->error.find("Nowhere"), std::string::npos) << now->error;
}

// Loading synchronously: the scene is there when the call returns, bundles included.
TEST_F(SceneLoading, LoadReturnsWithTheSceneLoaded) {
  Open();
  auto room = Scene::Load("Assets/Scenes/Room.kiln");
  EXPECT_EQ(room->status, LoadableStatus::SuccessToLoad) << room->error;
  EXPECT_TRUE(EngineHas("Room"));
  EXPECT_NE(engine->Find("RoomRoot"), nullptr);
}

// A node made from a template lives until it is destroyed; destroying the request, or the node elsewhere,
// gives the template back.
TEST_F(SceneLoading, InstantiatedNodesAndTheirTemplates) {
  Open();
  auto made = Strata::InstantiateAsync("Assets/UI/Login.prefab");
  ASSERT_TRUE(RunUntil([&] { return made->isDone(); })) << log.Dump();
  ASSERT_EQ(made->error, "");
  ASSERT_TRUE(made->result);
  EXPECT_EQ(made->result->name(), "Login");
  EXPECT_NE(made->result->FindChild("Title"), nullptr);
  // This pointer keeps the asset readable after the object is destroyed. It does not add to
  // refer.count, which counts loads and releases and stays at 1 for the one instance.
  auto asset = made->_asset;
  EXPECT_EQ(asset->refer.count, 1);
  made->Destroy();
  RunFrames(3);
  EXPECT_EQ(engine->Find("Login"), nullptr);
  EXPECT_EQ(asset->status, LoadableStatus::Unloaded);

  // Destroyed elsewhere: the scheduler notices and gives the template back.
  auto other = Strata::InstantiateAsync("Login.prefab");
  auto viaFullPath = Strata::InstantiateAsync("Assets/UI/Login.prefab");
  ASSERT_TRUE(RunUntil([&] { return other->isDone() && viaFullPath->isDone(); }));
  EXPECT_NE(other->status, Strata::OperationStatus::Success) << "a short name is only known once it is installed";
  ASSERT_TRUE(viaFullPath->result);
  // Destroys the engine node directly and bypasses the request's own Destroy(), so the request has
  // to find out by itself that its node is gone.
  kiln::Destroy(viaFullPath->result.get());
  ASSERT_TRUE(RunUntil([&] { return Strata::InstantiateObject::AllObjects().empty(); }));
  RunFrames(2);
  EXPECT_TRUE(Strata::Asset::Cache().empty());

  // Destroyed before it finished: cancelled.
  auto early = Strata::InstantiateAsync("Assets/UI/Login.prefab");
  // No frame has run since the request was made, so it is still unfinished; the error is set
  // within the call itself.
  early->Destroy();
  EXPECT_EQ(early->error, "User Cancelled");
  RunUntil([&] { return Strata::Asset::Cache().empty(); });
  EXPECT_TRUE(Strata::Asset::Cache().empty()) << "the template is given back";
  EXPECT_EQ(engine->Find("Login"), nullptr);
}

}  // namespace
}  // namespace corvid::test
