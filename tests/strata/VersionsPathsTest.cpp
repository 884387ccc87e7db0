/*
 * Checks how Strata::Versions turns bundle names into places: packaged, downloaded, temporary and
 * remote. The fixture writes a package, starts an engine on it and then initialises the paths,
 * which the tests read back from static members. Callbacks assigned to Versions can replace a
 * download address or give an asset a short name. The short-name test and the protocol table need
 * no engine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Strata::Versions;

// An app package for a platform, and an engine on it whose data folders are temporary.
class VersionsPaths : public ::testing::Test {
 protected:
  // The package must be on disk before the engine starts, and InitializePaths comes last because
  // the paths depend on the running engine's folders and platform.
  void Open(const std::string& platform) {
    WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.2", "versionCode": 3, "platform": ")" + platform +
                                        R"(", "scenes": ["Main"]})");
    WriteFile(dir / "app/Scenes/Main.kiln", R"({"name": "Main"})");
    auto options = VirtualClock(10, dir / "app");
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    Versions::InitializePaths();
  }
  // Declared before the engine, so it is destroyed after it and the folders outlast their user.
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

TEST_F(VersionsPaths, PackagedDownloadedAndRemotePlaces) {
  Open("Android");
  const std::string packaged = engine->application().streamingAssetsPath() + "/Bundles";
  EXPECT_EQ(Versions::PlayerDataPath, packaged);
  EXPECT_EQ(Versions::GetPlayerDataPath("ui"), packaged + "/ui");
  EXPECT_EQ(Versions::GetPlayerDataURL("ui"), packaged + "/ui") << "no protocol on Android";
  const std::string downloaded = Versions::GetDownloadDataPath("sub/ui.kiln3d");
  EXPECT_EQ(downloaded, (dir / "data").string() + "/Bundles/sub/ui.kiln3d");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data/Bundles/sub")) << "its directory is made";
  // Asking for a temporary path also creates its parent directory, here the one for Builtin.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(Versions::GetTemporaryPath("Builtin/ui.version")).parent_path()));

  // The base ends in a slash; the platform name and another slash go between it and the file.
  Versions::DownloadURL = "http://updates.example/Bundles/";
  EXPECT_EQ(Versions::GetDownloadURL("ui"), "http://updates.example/Bundles/Android/ui");
  // A non-empty answer is used whole, with neither base nor platform added.
  Versions::CustomDownloadURL = [](const std::string& file) { return file == "arts" ? std::string("arts.cdn") : std::string(); };
  EXPECT_EQ(Versions::GetDownloadURL("arts"), "arts.cdn");
  EXPECT_EQ(Versions::GetDownloadURL("ui"), "http://updates.example/Bundles/Android/ui") << "an empty answer keeps the default";
}

TEST_F(VersionsPaths, LocalProtocolFollowsThePlatform) {
  for (const auto& [platform, protocol] : {std::pair{"Android", ""}, {"iOS", "file://"}, {"Windows", "file:///"}, {"WebGL", ""}})
    EXPECT_EQ(Versions::LocalProtocolFor(platform), protocol) << platform;
  Open("Windows");
  EXPECT_EQ(Versions::PlatformName, "Windows");
  EXPECT_EQ(Versions::GetPlayerDataURL("ui"), "file:///" + Versions::PlayerDataPath + "/ui");
}

// The first path keeps a short name; a second one with the same name is warned about.
TEST_F(VersionsPaths, ShortNames) {
  LogCapture log;
  // Only paths containing "Scenes" get a short name, their file stem; an empty string means none.
  Versions::customLoadPath = [](const std::string& path) {
    return path.find("Scenes") == std::string::npos ? std::string() : std::filesystem::path(path).stem().string();
  };
  Versions::OnReadAsset("Assets/Scenes/Hall.kiln");
  Versions::OnReadAsset("Assets/Other/Scenes/Hall.kiln");
  // Reading the path that already holds the name adds no warning, so the count below stays at 1.
  Versions::OnReadAsset("Assets/Scenes/Hall.kiln");
  Versions::OnReadAsset("Assets/Prefabs/Chip.prefab");
  std::string path = "Hall";
  Versions::GetActualPath(path);
  EXPECT_EQ(path, "Assets/Scenes/Hall.kiln");
  path = "Chip";
  // The argument is rewritten in place, and a name without a mapping is left as it was.
  Versions::GetActualPath(path);
  EXPECT_EQ(path, "Chip");
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "Hall already exist Assets/Scenes/Hall.kiln"), 1u);
}

}  // namespace
}  // namespace corvid::test
