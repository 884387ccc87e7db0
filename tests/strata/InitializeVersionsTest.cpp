#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "strata/Crc32.h"
#include "strata/InitializeVersions.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PlayerSettings.h"
#include "strata/Versions.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using namespace Strata;

// The text of a manifest "hall" at a version, with one bundle holding one asset.
std::string ManifestText(int version, const std::string& asset = "Assets/UI/Login.prefab") {
  Manifest manifest("hall");
  manifest.version = version;
  ManifestBundle bundle{.id = 0, .name = "ui", .assets = {asset}, .size = 10, .crc = 1, .nameWithAppendHash = "ui_00aa"};
  EXPECT_EQ(manifest.SetBundles({bundle}), "");
  return manifest.ToJson();
}

// Writes a manifest file and its version file (with the manifest's CRC, or a wrong one).
void WriteManifest(const fs::path& file, int version, bool intact = true) {
  WriteFile(file, ManifestText(version));
  ManifestVersion record{.crc = Crc32OfFile(file) ^ (intact ? 0u : 1u), .size = static_cast<int64_t>(fs::file_size(file)),
                         .version = version};
  ASSERT_EQ(record.Save(fs::path(file.string() + ".version")), "");
}

// An app package that ships the manifest "hall", an engine on it with its updater, and frames that give
// the transfers real time.
class VersionsFlow : public ::testing::Test {
 protected:
  void Open(int packagedVersion, const std::string& contentVersion = "1") {
    WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.2", "versionCode": 3, "platform": "Android", "scenes": ["Main"]})");
    WriteFile(dir / "app/Scenes/Main.kiln", R"({"name": "Main"})");
    PlayerSettings settings;
    settings.manifests = {"hall"};
    settings.version = contentVersion;
    WriteFile(dir / "app/Resources/PlayerSettings.json", settings.ToJson());
    WriteManifest(dir / "app/StreamingAssets/Bundles/hall", packagedVersion);
    Corvid::RegisterShell();
    auto options = VirtualClock(10, dir / "app");
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
  }
  // The packaged manifest at version 12 in use, and `server` as the update server.
  void OpenInUse(LocalHttpServer& server) {
    Open(12);
    auto init = Versions::InitializeAsync();
    Finish(init);
    Versions::DownloadURL = server.Url("/Bundles/");
  }
  fs::path Downloaded(const std::string& file) const { return dir / "data/Bundles" / file; }
  template <class Op>
  void Finish(const std::shared_ptr<Op>& op) {
    ASSERT_TRUE(WaitFor([&] {
      engine->RunFrame();
      return op->isDone();
    })) << log.Dump();
  }

  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

TEST_F(VersionsFlow, InitialisingPutsThePackagedManifestInUse) {
  Open(12);
  auto op = Versions::InitializeAsync();
  Finish(op);
  EXPECT_EQ(op->error, "");
  EXPECT_EQ(Versions::ManifestsVersion(), "12");
  EXPECT_TRUE(Versions::Contains("Assets/UI/Login.prefab"));
  EXPECT_EQ(engine->settings().GetString("AppVersion"), "1");
}

// A downloaded manifest replaces the packaged one at start only when it is newer and intact.
TEST_F(VersionsFlow, ADownloadedManifestIsUsedOnlyWhenNewerAndIntact) {
  struct Case {
    int downloadedVersion;
    bool intact;
    const char* inUse;
  };
  for (const Case& c : {Case{13, true, "13"}, Case{13, false, "12"}, Case{11, true, "12"}}) {
    SCOPED_TRACE(c.downloadedVersion);
    Versions::Manifests.clear();
    Versions::NameWithManifests.clear();
    engine.reset();
    Open(12);
    engine->settings().SetString("AppVersion", "1");
    WriteManifest(Downloaded("hall"), c.downloadedVersion, c.intact);
    auto op = Versions::InitializeAsync();
    Finish(op);
    EXPECT_EQ(Versions::ManifestsVersion(), c.inUse);
  }
}

TEST_F(VersionsFlow, ANewContentVersionDeletesTheDownloadedManifests) {
  Open(12, "2");
  engine->settings().SetString("AppVersion", "1");
  WriteManifest(Downloaded("hall"), 13);
  auto op = Versions::InitializeAsync();
  Finish(op);
  EXPECT_EQ(Versions::ManifestsVersion(), "12");
  EXPECT_FALSE(fs::exists(Downloaded("hall")));
  EXPECT_FALSE(fs::exists(Downloaded("hall.version")));
  EXPECT_EQ(engine->settings().GetString("AppVersion"), "2");
}

TEST_F(VersionsFlow, AMissingPackagedManifestFailsTheInitialisation) {
  Open(12);
  fs::remove(dir / "app/StreamingAssets/Bundles/hall.version");
  auto op = Versions::InitializeAsync();
  Finish(op);
  EXPECT_EQ(op->status, OperationStatus::Failed);
  EXPECT_NE(op->error, "");
  EXPECT_TRUE(Versions::Manifests.empty());
}

// The server's manifest is applied only when newer: then it is copied into the download directory.
TEST_F(VersionsFlow, CheckingTheServer) {
  LocalHttpServer server;
  OpenInUse(server);

  for (int serverVersion : {12, 14}) {
    SCOPED_TRACE(serverVersion);
    const std::string text = ManifestText(serverVersion, "Assets/UI/New.prefab");
    server.Serve("/Bundles/Android/hall", text);
    ManifestVersion record{.crc = Crc32(text), .size = static_cast<int64_t>(text.size()), .version = serverVersion};
    server.Serve("/Bundles/Android/hall.version", record.ToJson());
    auto update = Versions::UpdateAsync({"hall"});
    Finish(update);
    EXPECT_EQ(update->error, "");
    EXPECT_EQ(update->changed(), serverVersion > 12);
    EXPECT_EQ(update->version(), std::to_string(serverVersion));
    update->Override();
    update->Dispose();
    EXPECT_EQ(fs::exists(Downloaded("hall")), serverVersion > 12);
    EXPECT_EQ(Versions::Contains("Assets/UI/New.prefab"), serverVersion > 12);
  }
  EXPECT_EQ(Versions::ManifestsVersion(), "14");
  EXPECT_EQ(Versions::Manifests.size(), 1u) << "replaced in place";
}

// A server manifest that does not match its version file (a new manifest beside a stale version file that
// carries the old file's size and CRC) fails its check with a clear error: it is neither copied nor used,
// not even when the caller applies the failed update, and the client keeps the manifest it had. A manifest
// longer than its version file says stops at that length. Once the server is consistent, it is taken.
TEST_F(VersionsFlow, AManifestThatDoesNotMatchItsVersionFileIsNeverUsed) {
  LocalHttpServer server;
  OpenInUse(server);
  const std::string old = ManifestText(12);
  ManifestVersion stale{.crc = Crc32(old), .size = static_cast<int64_t>(old.size()), .version = 14};
  server.Serve("/Bundles/Android/hall.version", stale.ToJson());

  struct Case {
    const char* name;
    std::string asset;  // the new manifest's asset, which sets its length
    std::string error;
  };
  const Case cases[] = {
      {"same size, other CRC", "Assets/UI/Lobby.prefab", "hall does not match its version file"},
      {"shorter", "Assets/UI/New.prefab", "hall does not match its version file"},
      {"longer", "Assets/UI/Newest.prefab", "the body is over its limit of " + std::to_string(old.size()) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Serve("/Bundles/Android/hall", ManifestText(14, c.asset));
    auto update = Versions::UpdateAsync({"hall"});
    Finish(update);
    EXPECT_EQ(update->status, OperationStatus::Failed);
    EXPECT_NE(update->error.find(c.error), std::string::npos) << update->error;
    update->Override();
    update->Dispose();
    EXPECT_FALSE(fs::exists(Downloaded("hall")));
    EXPECT_FALSE(fs::exists(Downloaded("hall.version")));
    EXPECT_FALSE(fs::exists(Versions::GetTemporaryPath("hall"))) << "the bad copy is not kept";
    EXPECT_FALSE(Versions::Contains(c.asset));
    EXPECT_EQ(Versions::ManifestsVersion(), "12");
  }
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "ManifestAsset hall with error: hall does not match its version file: size "), 2u) << log.Dump();

  const std::string fresh = ManifestText(14, "Assets/UI/New.prefab");
  server.Serve("/Bundles/Android/hall", fresh);
  ManifestVersion current{.crc = Crc32(fresh), .size = static_cast<int64_t>(fresh.size()), .version = 14};
  server.Serve("/Bundles/Android/hall.version", current.ToJson());
  auto update = Versions::UpdateAsync({"hall"});
  Finish(update);
  EXPECT_EQ(update->error, "");
  update->Override();
  update->Dispose();
  EXPECT_TRUE(fs::exists(Downloaded("hall")));
  EXPECT_EQ(Versions::ManifestsVersion(), "14");
}

// A version file written without a size (older packers) checks the manifest by its CRC alone.
TEST_F(VersionsFlow, AVersionFileWithoutASizeChecksTheCrcAlone) {
  LocalHttpServer server;
  OpenInUse(server);
  const std::string fresh = ManifestText(14, "Assets/UI/New.prefab");
  server.Serve("/Bundles/Android/hall", fresh);
  for (const bool rightCrc : {false, true}) {
    SCOPED_TRACE(rightCrc ? "right CRC" : "wrong CRC");
    const uint32_t crc = rightCrc ? Crc32(fresh) : Crc32(fresh) ^ 1u;
    server.Serve("/Bundles/Android/hall.version", "{\"crc\": " + std::to_string(crc) + ", \"version\": 14}");
    auto update = Versions::UpdateAsync({"hall"});
    Finish(update);
    EXPECT_EQ(update->status, rightCrc ? OperationStatus::Success : OperationStatus::Failed) << update->error;
    update->Override();
    update->Dispose();
    EXPECT_EQ(Versions::ManifestsVersion(), rightCrc ? "14" : "12");
  }
}

TEST_F(VersionsFlow, CheckingNothingFinishesAtTheNextUpdate) {
  Open(12);
  auto update = Versions::UpdateAsync({});
  EXPECT_FALSE(update->isDone());
  engine->RunFrame();
  EXPECT_TRUE(update->isDone());
  EXPECT_EQ(update->status, OperationStatus::Success);
  EXPECT_FALSE(update->changed());
}

TEST_F(VersionsFlow, AServerThatHasNoVersionFileFailsTheCheck) {
  Open(12);
  LocalHttpServer server;
  Versions::DownloadURL = server.Url("/Bundles/");
  auto update = Versions::UpdateAsync({"hall"});
  Finish(update);
  EXPECT_EQ(update->status, OperationStatus::Failed);
  EXPECT_NE(update->error.find("404"), std::string::npos) << update->error;
}

}  // namespace
}  // namespace corvid::test
