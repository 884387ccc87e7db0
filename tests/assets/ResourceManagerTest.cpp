#include "assets/ResourceManager.h"

#include <gtest/gtest.h>

#include "engine/TaskScheduler.h"
#include "tests/assets/BundleFixture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::ResourceManager;

class ResourceManagerTest : public BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    manager = kiln::Node::Create("GameManager")->AddComponent<ResourceManager>();
  }
  ResourceManager* manager = nullptr;
};

// Names are lower-cased: "Hall" and "HALL" name one file. Each call opens it anew, so while one bundle of
// it is loaded the engine refuses another.
TEST_F(ResourceManagerTest, LoadBundleWithTwoLetterCasesOpensTheSameFile) {
  const std::filesystem::path file = Corvid::Util::DataPath() + "hall.kiln3d";
  WriteTextBundle(file, "hall");
  kiln::AssetBundle* first = manager->LoadBundle("Hall");
  ASSERT_NE(first, nullptr) << log.Dump();
  EXPECT_EQ(first->path(), file);
  EXPECT_EQ(manager->LoadBundle("HALL"), nullptr);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "hall.kiln3d': it is already loaded")) << log.Dump();

  first->Unload(true);
  kiln::AssetBundle* second = manager->LoadBundle("HALL");
  ASSERT_NE(second, nullptr) << log.Dump();
  EXPECT_EQ(second->path(), file);
  EXPECT_TRUE(manager->bundleList.empty()) << "nothing is cached";

  EXPECT_EQ(manager->LoadBundle("Missing"), nullptr);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "missing.kiln3d': no such file")) << log.Dump();
  EXPECT_EQ(manager->GetSystemBoxBundle(), nullptr);
}

// The callback runs once, one frame later; without one the task only waits that frame.
TEST_F(ResourceManagerTest, InitializeWaitsOneFrame) {
  int calls = 0;
  int64_t calledIn = -1;
  const size_t running = engine->tasks().running();
  manager->initialize([&] {
    ++calls;
    calledIn = Frame();
  });
  const int64_t startedIn = Frame();
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 3; ++i) engine->RunFrame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledIn, startedIn + 1);

  manager->initialize({});
  EXPECT_EQ(engine->tasks().running(), running + 1);
  engine->RunFrame();
  EXPECT_EQ(engine->tasks().running(), running);
}

// Destroying the manager unloads the bundles of its list with their assets.
TEST_F(ResourceManagerTest, DestructionUnloadsTheBundleList) {
  WriteTextBundle(dir / "box.kiln3d", "box");
  kiln::AssetBundle* box = kiln::AssetBundle::LoadFromFile(dir / "box.kiln3d");
  ASSERT_NE(box, nullptr);
  const kiln::Handle<kiln::Object> asset = box->LoadMainAsset();
  manager->bundleList["box"] = box;
  kiln::Destroy(manager->node());
  engine->RunFrame();
  EXPECT_FALSE(asset);
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_EQ(log.Count(kiln::LogLevel::Info, "~ResourceManager was destroy!"), 1u) << log.Dump();
}

}  // namespace
}  // namespace corvid::test
