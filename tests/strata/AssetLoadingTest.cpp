#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/AssetBundle.h"
#include "engine/EncodedAsset.h"
#include "engine/TextAsset.h"
#include "strata/Asset.h"
#include "strata/Bundle.h"
#include "strata/Crc32.h"
#include "strata/Dependencies.h"
#include "strata/Download.h"
#include "strata/DownloadBundle.h"
#include "strata/LocalBundle.h"
#include "strata/Logger.h"
#include "strata/RawAsset.h"
#include "tests/support/ContentFixture.h"

namespace corvid::test {
namespace {

using Strata::Asset;
using Strata::Bundle;
using Strata::LoadableStatus;
using kiln::AssetType;

class AssetLoading : public ContentFixture {
 protected:
  void SetUp() override { Strata::Logger::Loggable = true; }
  // Loads asynchronously and runs frames until the asset is done.
  std::shared_ptr<Asset> LoadAndWait(const std::string& path, AssetType type = AssetType::Any) {
    auto asset = Asset::LoadAsync(path, type);
    EXPECT_TRUE(asset) << path;
    if (asset) {
      EXPECT_TRUE(RunUntil([&] { return asset->isDone(); })) << log.Dump();
    }
    return asset;
  }
  static std::string TextOf(const std::shared_ptr<Asset>& asset) {
    auto* text = asset ? asset->Get<kiln::TextAsset>() : nullptr;
    return text ? text->bytes() : "<none>";
  }
  static size_t LoadedBundles() { return kiln::AssetBundle::GetAllLoadedAssetBundles().size(); }
};

// Two requests for one path share the asset; a request after it finished gets its callback on the next
// update without loading anything again.
TEST_F(AssetLoading, RequestsForOnePathShareTheAsset) {
  Open();
  int calls = 0;
  auto first = Asset::LoadAsync("Assets/Config/config.xml", AssetType::Text, [&](const auto&) { ++calls; });
  auto second = Asset::LoadAsync("Assets/Config/config.xml", AssetType::Text, [&](const auto&) { ++calls; });
  ASSERT_EQ(first, second);
  ASSERT_TRUE(RunUntil([&] { return calls == 2; })) << log.Dump();
  EXPECT_EQ(TextOf(first), "<config/>");
  EXPECT_EQ(first->refer.count, 2);
  EXPECT_EQ(log.Count("Load BundledAsset Assets/Config/config.xml."), 1u);

  auto late = Asset::LoadAsync("Assets/Config/config.xml", AssetType::Text, [&](const auto&) { ++calls; });
  EXPECT_EQ(late, first);
  EXPECT_EQ(calls, 2);  // not before the next update
  engine->RunFrame();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(log.Count("Load BundledAsset Assets/Config/config.xml."), 1u);
  EXPECT_EQ(log.Count("Load LocalBundle"), 1u);
}

// A bundle needed by two assets is loaded once and unloaded only when both are released and gone.
TEST_F(AssetLoading, ASharedBundleStaysUntilEveryAssetIsReleased) {
  Open();
  auto config = LoadAndWait("Assets/Config/config.xml");
  auto rules = LoadAndWait("Assets/Config/rules.json");
  EXPECT_EQ(TextOf(rules), R"({"rules": 1})");
  EXPECT_EQ(log.Count("Load LocalBundle"), 1u);
  EXPECT_EQ(LoadedBundles(), 1u);
  const kiln::Handle<kiln::Object> configText = config->asset;

  config->Release();
  RunFrames(2);
  EXPECT_EQ(config->status, LoadableStatus::Unloaded);
  EXPECT_FALSE(Asset::Cache().contains("Assets/Config/config.xml"));
  EXPECT_EQ(LoadedBundles(), 1u) << "the other asset still needs the bundle";
  EXPECT_TRUE(configText) << "objects stay while their bundle is loaded";

  rules->Release();
  RunFrames(2);
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_TRUE(Bundle::Cache().empty());
  EXPECT_TRUE(Strata::Dependencies::Cache().empty());
  EXPECT_FALSE(configText) << "unloading a bundle destroys what was loaded from it";

  // A later load creates everything again.
  auto again = LoadAndWait("Assets/Config/config.xml");
  EXPECT_NE(again, config);
  EXPECT_EQ(TextOf(again), "<config/>");
}

// A bundle that is neither packaged nor downloaded is fetched on first use (after the bundle it depends
// on is opened); later loads open the downloaded file.
TEST_F(AssetLoading, AMissingBundleIsDownloadedOnFirstUse) {
  Open();
  ASSERT_FALSE(std::filesystem::exists(Downloaded("ui")));
  auto login = LoadAndWait("Assets/UI/Login.prefab", AssetType::NodeTemplate);
  ASSERT_EQ(login->status, LoadableStatus::SuccessToLoad) << login->error;
  ASSERT_NE(login->Get<kiln::EncodedAsset>(), nullptr);
  EXPECT_EQ(login->Get<kiln::EncodedAsset>()->type(), AssetType::NodeTemplate);
  EXPECT_EQ(Requests("ui"), 1u);
  EXPECT_EQ(Strata::Crc32OfFile(Downloaded("ui")), Strata::Versions::GetBundle("ui")->crc);
  EXPECT_EQ(Strata::Versions::GetBundlePathOrURL(*Strata::Versions::GetBundle("ui")), Downloaded("ui").string());
  EXPECT_EQ(LoadedBundles(), 2u);  // ui and config

  login->Release();
  RunFrames(2);
  ASSERT_EQ(LoadedBundles(), 0u);
  Strata::Versions::BundleWithPathOrUrLs.clear();  // as after a restart
  auto icon = Asset::Load("Assets/UI/Icons/close.png", AssetType::Texture);
  ASSERT_EQ(icon->status, LoadableStatus::SuccessToLoad) << icon->error;
  EXPECT_EQ(Requests("ui"), 1u) << "the downloaded file is opened, not fetched again";
  EXPECT_EQ(log.Count("Load LocalBundle " + Downloaded("ui").string()), 1u) << log.Dump();
}

// Loading synchronously returns a loaded asset, downloading what is missing first.
TEST_F(AssetLoading, LoadReturnsTheAssetLoaded) {
  Open();
  for (const char* path : {"Assets/Config/rules.json", "Assets/UI/Icons/close.png"}) {
    SCOPED_TRACE(path);
    auto asset = Asset::Load(path, AssetType::Any);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->status, LoadableStatus::SuccessToLoad) << asset->error;
    EXPECT_TRUE(asset->asset);
  }
  EXPECT_EQ(Requests("ui"), 1u);
}

// The packaged bundles of binary mode are read out of data.bin, each at its own offset.
TEST_F(AssetLoading, BinaryModeOpensDataBinAtTheBundlesOffset) {
  Open(true);
  ASSERT_TRUE(Strata::Versions::BinaryMode);
  const auto* scenes = Strata::Versions::GetBundle("scenes");
  ASSERT_GT(Strata::Versions::GetOffset(*scenes), 0u);
  auto rules = LoadAndWait("Assets/Config/rules.json");
  EXPECT_EQ(TextOf(rules), R"({"rules": 1})");
  auto hall = LoadAndWait("Assets/Scenes/Hall.kiln", AssetType::Scene);
  ASSERT_EQ(hall->status, LoadableStatus::SuccessToLoad) << hall->error;
  ASSERT_EQ(Bundle::Cache().count(scenes->nameWithAppendHash), 1u);
  const auto& bundle = Bundle::Cache().at(scenes->nameWithAppendHash);
  EXPECT_NE(std::dynamic_pointer_cast<Strata::LocalBundle>(bundle), nullptr);
  EXPECT_EQ(bundle->assetBundle->offset(), Strata::Versions::GetOffset(*scenes));
  EXPECT_EQ(std::filesystem::path(bundle->assetBundle->path()).filename(), "data.bin");

  // As a raw file, a packed bundle is its own bytes, not the whole data file.
  auto raw = Strata::RawAsset::LoadAsync("scenes");
  ASSERT_TRUE(RunUntil([&] { return raw->isDone(); })) << log.Dump();
  ASSERT_EQ(raw->error, "");
  EXPECT_TRUE(ReadBytes(raw->savePath) == ReadBytes(dir / "out/server/Android" / scenes->nameWithAppendHash));
}

// Errors: an unknown path gives no asset; a wrong type fails the load; a bundle that cannot be fetched
// fails its assets with the download's error and leaves the cache, so a later request tries again.
TEST_F(AssetLoading, FailuresAreReportedAndAFailedBundleIsTriedAgain) {
  Open();
  EXPECT_EQ(Asset::LoadAsync("Assets/Nowhere.txt", AssetType::Text), nullptr);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "FileNotFoundException Assets/Nowhere.txt"));

  auto wrongType = LoadAndWait("Assets/Config/config.xml", AssetType::Texture);
  EXPECT_EQ(wrongType->error, "asset == null");
  EXPECT_FALSE(wrongType->asset);
  EXPECT_EQ(wrongType->status, LoadableStatus::Unloaded) << "a failed load gives its reference back";
  EXPECT_TRUE(log.Contains("Unable to load BundledAsset Assets/Config/config.xml with error: asset == null"));

  // The server loses the bundle: every transfer of it fails.
  const auto served = dir / "out/server/Android" / FileOf("raw");
  std::filesystem::rename(served, dir / "kept");
  const int retries = Strata::Download::MaxRetryTimes.exchange(0);
  int calls = 0;
  auto table = Asset::LoadAsync("Assets/Raw/table.bytes", AssetType::Any, [&](const auto& a) {
    ++calls;
    EXPECT_FALSE(a->asset);
  });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; })) << log.Dump();
  EXPECT_EQ(table->error, "assetBundle == null");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "Unable to load Dependencies Assets/Raw/table.bytes with error: HTTP 404"));
  RunUntil([&] { return Bundle::Cache().empty() && Asset::Cache().empty(); });
  EXPECT_TRUE(Bundle::Cache().empty()) << "the failed bundle left the cache";
  EXPECT_TRUE(!std::filesystem::exists(Downloaded("raw")) || std::filesystem::file_size(Downloaded("raw")) == 0)
      << "no byte of the error page is kept";

  std::filesystem::rename(dir / "kept", served);
  Strata::Download::MaxRetryTimes = retries;
  Strata::Download::ClearAllDownloads();
  auto retried = LoadAndWait("Assets/Raw/table.bytes");
  EXPECT_EQ(retried->status, LoadableStatus::SuccessToLoad) << retried->error;
  EXPECT_EQ(TextOf(retried), std::string(3000, 'r'));
}

// A raw file is made present in the download directory, checked by size and CRC, fetched only when missing
// or wrong.
TEST_F(AssetLoading, RawAssetsAreFetchedOnlyWhenMissingOrWrong) {
  Open();
  auto load = [&](const std::string& name) {
    auto raw = Strata::RawAsset::LoadAsync(name);
    EXPECT_TRUE(RunUntil([&] { return raw->isDone(); })) << log.Dump();
    return raw;
  };
  const std::string served = ReadBytes(dir / "out/server/Android" / FileOf("raw"));
  auto raw = load("raw");
  ASSERT_EQ(raw->status, LoadableStatus::SuccessToLoad) << raw->error;
  EXPECT_TRUE(ReadBytes(raw->savePath) == served);
  EXPECT_EQ(Requests("raw"), 1u);
  raw->Release();
  RunFrames(2);
  ASSERT_FALSE(Strata::RawAsset::Cache().contains("raw"));

  EXPECT_EQ(load("raw")->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(Requests("raw"), 1u) << "a whole file is used as it is";
  Strata::RawAsset::Cache().at("raw")->Release();
  RunFrames(2);

  WriteFile(Downloaded("raw"), std::string(served.size(), 'x'));  // right size, wrong CRC
  auto fixed = load("raw");
  EXPECT_TRUE(ReadBytes(fixed->savePath) == served);
  EXPECT_EQ(Requests("raw"), 2u);

  auto unknown = load("nothing");
  EXPECT_EQ(unknown->error, "File not found.");
}

// Forgetting every cache unloads every engine bundle with its objects.
TEST_F(AssetLoading, ClearAllCachesForgetsEverything) {
  Open();
  auto config = LoadAndWait("Assets/Config/config.xml");
  auto login = LoadAndWait("Assets/UI/Login.prefab");
  ASSERT_EQ(LoadedBundles(), 2u);
  Strata::Loadable::ClearAllCaches();
  EXPECT_TRUE(Asset::Cache().empty());
  EXPECT_TRUE(Bundle::Cache().empty());
  EXPECT_TRUE(Bundle::AssetBundles().empty());
  EXPECT_TRUE(Strata::Dependencies::Cache().empty());
  EXPECT_EQ(LoadedBundles(), 0u);
  EXPECT_FALSE(config->asset);
  auto again = LoadAndWait("Assets/Config/config.xml");
  EXPECT_EQ(TextOf(again), "<config/>");
}

}  // namespace
}  // namespace corvid::test
