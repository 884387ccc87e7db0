#include "engine/AssetBundleDownload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/AssetBundleRequest.h"
#include "engine/EncodedAsset.h"
#include "engine/TextAsset.h"
#include "tests/assets/BundleFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace corvid::test {
namespace {

using kiln::AssetBundleDownload;
using testing::HasSubstr;

class AssetBundleDownloadTest : public BundleFixture {
 protected:
  std::shared_ptr<AssetBundleDownload> Fetch(const std::string& address) {
    auto download = AssetBundleDownload::Start(address);
    EXPECT_TRUE(RunUntil([&] { return download->isDone(); })) << address;
    return download;
  }
};

// A fetched bundle keeps the name it is served under and stays readable after its temporary file is gone:
// the open archive holds the file, so nothing is left in the cache folder.
TEST_F(AssetBundleDownloadTest, AFetchedBundleIsOpenedAndItsTemporaryFileRemoved) {
  WriteTextBundle(dir / "served/Game_7/Hall_Room_7.kiln3d", "hello");
  auto download = Fetch(Url("/Game_7/Hall_Room_7.kiln3d?v=3"));
  ASSERT_EQ(download->error(), "");
  kiln::AssetBundle* bundle = download->assetBundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->name(), "Hall_Room_7.kiln3d");
  EXPECT_TRUE(NoTemporaryBundles());

  auto* text = dynamic_cast<kiln::TextAsset*>(bundle->LoadMainAsset());
  ASSERT_NE(text, nullptr) << log.Dump();
  EXPECT_EQ(text->bytes(), "hello");
  auto image = bundle->LoadAssetAsync("room", kiln::AssetType::Texture);
  ASSERT_TRUE(RunUntil([&] { return image->isDone(); }));
  ASSERT_NE(image->asset<kiln::EncodedAsset>(), nullptr) << image->error();
  EXPECT_EQ(image->asset<kiln::EncodedAsset>()->bytes(), "\x89PNG\r\n\x1a\nroom");
}

// A file address is opened in place, however many slashes follow the scheme.
TEST_F(AssetBundleDownloadTest, AFileAddressOpensTheFileItself) {
  const auto file = dir / "data/corvid/Game_1/Images/Hall_Room_1.kiln3d";
  WriteTextBundle(file, "room");
  for (const char* prefix : {"file://", "file:///"}) {
    auto download = Fetch(std::string(prefix) + file.string());
    ASSERT_NE(download->assetBundle(), nullptr) << prefix << ": " << download->error();
    EXPECT_EQ(download->assetBundle()->path(), file);
    download->assetBundle()->Unload(true);
  }
  EXPECT_TRUE(NoTemporaryBundles());
}

// Every failure ends the download with the reason, without a bundle and without a file left behind.
TEST_F(AssetBundleDownloadTest, FailuresEndWithTheirReason) {
  WriteFile(dir / "served/plain.kiln3d", "not a zip");
  struct Case {
    std::string address;
    const char* reason;
  };
  const Case cases[] = {
      {"file://" + (dir / "data/missing.kiln3d").string(), "missing.kiln3d': no such file"},
      {Url("/missing.kiln3d"), "HTTP 404 from"},
      {Url("/plain.kiln3d"), "not a zip archive"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.kiln3d", "http://127.0.0.1:"},
  };
  for (const Case& c : cases) {
    auto download = Fetch(c.address);
    EXPECT_EQ(download->assetBundle(), nullptr) << c.address;
    EXPECT_THAT(download->error(), HasSubstr(c.reason)) << c.address;
    EXPECT_TRUE(NoTemporaryBundles()) << c.address;
  }
  EXPECT_EQ(LoadedBundles(), 0u);
}

// The transfer holds the virtual clock while it runs; a download dropped in flight lets it go and removes
// its temporary folder.
TEST_F(AssetBundleDownloadTest, AnUnfinishedDownloadHoldsTheClockUntilDropped) {
  auto download = AssetBundleDownload::Start(Url(kStalled));
  EXPECT_FALSE(download->isDone());
  EXPECT_EQ(engine->clockHolds(), 1u);
  EXPECT_FALSE(NoTemporaryBundles());
  download.reset();
  EXPECT_TRUE(WaitFor([&] { return engine->clockHolds() == 0; }));
  EXPECT_TRUE(NoTemporaryBundles());
}

}  // namespace
}  // namespace corvid::test
