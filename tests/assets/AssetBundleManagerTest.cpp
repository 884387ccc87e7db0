#include "assets/AssetBundleManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>

#include "tests/assets/BundleFixture.h"

namespace corvid::test {
namespace {

using Corvid::AssetBundleManager;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// How one awaited download ended.
struct Outcome {
  bool done = false;
  int64_t frame = -1;
  bool cached = false;  // the address had a bundle when it ended
  std::string error;
};

kiln::Task Await(std::string address, Outcome& out) {
  try {
    co_await AssetBundleManager::DownloadAssetBundle(address, 0);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  out.done = true;
  out.frame = kiln::Engine::Current()->time().frameCount();
  out.cached = AssetBundleManager::GetAssetBundle(address) != nullptr;
}

class AssetBundleManagerTest : public BundleFixture {
 protected:
  static bool Pending(const std::string& address) {
    auto& flags = AssetBundleManager::dicAssetBundleDownloaded;
    return flags.contains(address) && !flags.at(address);
  }
  static bool Known(const std::string& address) {
    return AssetBundleManager::dicAssetBundleDownloaded.contains(address);
  }
  std::filesystem::path Bundle(const std::string& name) {
    const auto file = dir / "served" / name;
    WriteTextBundle(file, name);
    return file;
  }
};

// The second download of an address started in the same frame waits for the first, makes no request of its
// own and ends once the bundle is cached; a download after that ends at once.
TEST_F(AssetBundleManagerTest, TwoDownloadsOfOneAddressInOneFrameMakeOneRequest) {
  const auto file = Bundle("Game_3/room.kiln3d");
  for (const std::string& address : {Url("/Game_3/room.kiln3d"), "file://" + file.string()}) {
    const uint64_t requests = Requests("/Game_3/room.kiln3d");
    Outcome first, second, later;
    host->StartTask(Await(address, first));
    host->StartTask(Await(address, second));
    EXPECT_TRUE(Pending(address));
    ASSERT_TRUE(RunUntil([&] { return first.done && second.done; })) << address << log.Dump();
    EXPECT_EQ(first.error, "") << address;
    EXPECT_EQ(second.error, "") << address;
    EXPECT_TRUE(second.cached) << address;
    EXPECT_GE(second.frame, first.frame) << address;
    EXPECT_EQ(LoadedBundles(), 1u) << address;
    EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, ElementsAre(address));
    EXPECT_TRUE(AssetBundleManager::dicAssetBundleDownloaded.at(address));

    host->StartTask(Await(address, later));
    EXPECT_TRUE(later.done && later.cached) << address;
    EXPECT_EQ(Requests("/Game_3/room.kiln3d") - requests, address.starts_with("http") ? 1u : 0u) << address;
    EXPECT_FALSE(log.Contains(kiln::LogLevel::Error, "")) << log.Dump();
    AssetBundleManager::DeleteAllAssetBundle();
  }
}

// A bundle added for an address that has one already is not taken; an address with a bundle needs no
// download. Added bundles are not in the list of the cache's own loads.
TEST_F(AssetBundleManagerTest, AddAssetBundleKeepsTheFirstBundle) {
  kiln::AssetBundle* first = kiln::AssetBundle::LoadFromFile(Bundle("first.kiln3d"));
  kiln::AssetBundle* second = kiln::AssetBundle::LoadFromFile(Bundle("second.kiln3d"));
  ASSERT_TRUE(first && second);
  const std::string address = Url("/Game_9/room.kiln3d");
  AssetBundleManager::AddAssetBundle(address, first);
  AssetBundleManager::AddAssetBundle(address, second);
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(address), first);
  EXPECT_TRUE(AssetBundleManager::dicAssetBundleDownloaded.at(address));
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, IsEmpty());

  Outcome download;
  host->StartTask(Await(address, download));
  EXPECT_TRUE(download.done && download.cached);
  EXPECT_EQ(Requests("/Game_9/room.kiln3d"), 0u);
}

// Deleting unloads the bundle with what was loaded from it; an address without a bundle, also one still
// pending, is left as it is.
TEST_F(AssetBundleManagerTest, DeleteAssetBundleForgetsOnlyACachedAddress) {
  const std::string path = Bundle("a.kiln3d").string();
  kiln::AssetBundle* bundle = AssetBundleManager::SyncLoadAssetBundle(path);
  ASSERT_NE(bundle, nullptr);
  const kiln::Handle<kiln::Object> asset = bundle->LoadMainAsset();
  ASSERT_TRUE(asset);
  const std::string pending = Url(kStalled);
  const kiln::TaskId stalled = host->StartTask(AssetBundleManager::DownloadAssetBundle(pending, 0));

  AssetBundleManager::DeleteAssetBundle("unknown");
  AssetBundleManager::DeleteAssetBundle(pending);
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(path), bundle);
  EXPECT_TRUE(Pending(pending));

  AssetBundleManager::DeleteAssetBundle(path);
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(path), nullptr);
  EXPECT_FALSE(Known(path));
  EXPECT_FALSE(asset) << "deleting unloads the bundle's assets too";
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, ElementsAre(path));
  host->StopTask(stalled);
}

// UnloadAll keeps what was loaded from the bundles and forgets every address but keeps the list; deleting
// all afterwards finds nothing to unload, and the files can be opened again.
TEST_F(AssetBundleManagerTest, AfterUnloadAllNothingIsFound) {
  const std::string a = Bundle("a.kiln3d").string(), b = Bundle("b.kiln3d").string();
  ASSERT_NE(AssetBundleManager::SyncLoadAssetBundle(a), nullptr);
  ASSERT_NE(AssetBundleManager::SyncLoadAssetBundle(b), nullptr);
  const kiln::Handle<kiln::Object> asset = AssetBundleManager::GetAssetBundle(a)->LoadMainAsset();

  AssetBundleManager::UnloadAll();
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(a), nullptr);
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(b), nullptr);
  EXPECT_THAT(AssetBundleManager::dictAssetBundle, IsEmpty());
  EXPECT_THAT(AssetBundleManager::dicAssetBundleDownloaded, IsEmpty());
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, ElementsAre(a, b));
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_TRUE(asset) << "the assets stay";

  AssetBundleManager::DeleteAllAssetBundle();
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, IsEmpty());
  EXPECT_TRUE(asset) << "nothing was left to unload";
  EXPECT_NE(AssetBundleManager::SyncLoadAssetBundle(a), nullptr);
}

// A failed load logs "error <address>", ends its task with the "WWW download:" error, and leaves the
// address unknown: the request that waited for it ends without a bundle, and a later one loads anew.
TEST_F(AssetBundleManagerTest, AFailedDownloadEndsItsWaitersAndALaterOneCanSucceed) {
  const auto file = dir / "served/Game_5/room.kiln3d";
  struct Case {
    std::string address;
    const char* reason;
  };
  const Case cases[] = {
      {"file://" + file.string(), "WWW download:AssetBundle: cannot open"},
      {Url("/Game_5/room.kiln3d"), "WWW download:HTTP 404 from"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    log.Clear();
    Outcome waiter, later;
    host->StartTask(AssetBundleManager::DownloadAssetBundle(c.address, 0));
    host->StartTask(Await(c.address, waiter));
    ASSERT_TRUE(RunUntil([&] { return waiter.done && !Known(c.address); })) << c.address << log.Dump();
    EXPECT_EQ(waiter.error, "") << c.address;
    EXPECT_FALSE(waiter.cached) << c.address;
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "error " + c.address), 1u) << log.Dump();
    EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, std::string("frame task failed: ") + c.reason)) << log.Dump();

    WriteTextBundle(file, "room");
    host->StartTask(Await(c.address, later));
    ASSERT_TRUE(RunUntil([&] { return later.done; })) << c.address;
    EXPECT_EQ(later.error, "") << c.address;
    EXPECT_TRUE(later.cached) << c.address;
    EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, ElementsAre(c.address));
    AssetBundleManager::DeleteAllAssetBundle();
  }
}

// A download whose task is stopped takes its pending mark away; the request waiting for it ends.
TEST_F(AssetBundleManagerTest, AStoppedDownloadLeavesTheAddressUnknown) {
  const std::string address = Url(kStalled);
  Outcome waiter;
  const kiln::TaskId stalled = host->StartTask(AssetBundleManager::DownloadAssetBundle(address, 0));
  host->StartTask(Await(address, waiter));
  ASSERT_TRUE(Pending(address));
  host->StopTask(stalled);
  EXPECT_FALSE(Known(address));
  ASSERT_TRUE(RunUntil([&] { return waiter.done; }));
  EXPECT_EQ(waiter.error, "");
  EXPECT_FALSE(waiter.cached);
  EXPECT_TRUE(NoTemporaryBundles());
}

// A file that cannot be opened leaves its address unknown; once it exists it is opened and cached once.
TEST_F(AssetBundleManagerTest, SyncLoadOfAMissingFile) {
  const std::string path = (dir / "data/corvid/hall.kiln3d").string();
  EXPECT_EQ(AssetBundleManager::SyncLoadAssetBundle(path), nullptr);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "hall.kiln3d': no such file")) << log.Dump();
  EXPECT_FALSE(Known(path));

  WriteTextBundle(path, "hall");
  kiln::AssetBundle* bundle = AssetBundleManager::SyncLoadAssetBundle(path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(AssetBundleManager::SyncLoadAssetBundle(path), bundle);
  EXPECT_TRUE(AssetBundleManager::dicAssetBundleDownloaded.at(path));
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, ElementsAre(path));
}

// What one engine cached is gone, bundles unloaded, when it shuts down.
TEST_F(AssetBundleManagerTest, AnEngineShutdownEmptiesTheCache) {
  const std::string path = Bundle("a.kiln3d").string();
  ASSERT_NE(AssetBundleManager::SyncLoadAssetBundle(path), nullptr);
  engine.reset();
  EXPECT_THAT(AssetBundleManager::dictAssetBundle, IsEmpty());
  EXPECT_THAT(AssetBundleManager::dicAssetBundleDownloaded, IsEmpty());
  EXPECT_THAT(AssetBundleManager::listAssetBundleDownloaded, IsEmpty());
  EXPECT_EQ(LoadedBundles(), 0u);
}

}  // namespace
}  // namespace corvid::test
