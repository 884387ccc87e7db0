/*
 * Builds a small app package in a temporary folder, boots an engine from it and runs frames until
 * the start-up component has initialised Strata and switched to the next scene. The settings name
 * the manifest "hall"; the manifest and its version file lie in the package's streaming assets.
 * The files must be complete before the engine is made, and the log and the registered short names
 * show afterwards what was read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "engine/SceneManager.h"
#include "strata/Crc32.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PlayerSettings.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using namespace Strata;

// The first scene's start-up component initialises the package from the app package, installs short
// names, survives the scene change and loads the next scene.
TEST(StrataStartup, InitialisesThenLoadsTheNextScene) {
  LogCapture log;
  // Declared before the engine, so the engine is shut down before its folders are removed.
  TempDir dir;
  WriteFile(dir / "app/app.json", R"({"name": "p", "version": "1.0.2", "versionCode": 3, "platform": "Android", "scenes": ["Opening", "Splash"]})");
  WriteFile(dir / "app/Scenes/Opening.kiln", R"({"name": "Opening", "nodes": [{"name": "Startup", "components": [
      {"type": "Strata.Example.Startup", "fields": {"nextScene": "Splash.kiln", "loggable": true,
                                                    "downloadURL": "http://updates.example/Bundles/"}}]}]})");
  WriteFile(dir / "app/Scenes/Splash.kiln", R"({"name": "Splash"})");
  PlayerSettings settings;
  settings.manifests = {"hall"};
  settings.version = "1";
  WriteFile(dir / "app/Resources/PlayerSettings.json", settings.ToJson());
  Manifest manifest("hall");
  manifest.version = 12;
  // SetBundles returns an error text, and an empty one means the list was accepted. The scene and
  // the picture are both listed so that the short-name check below has one path of each kind.
  ASSERT_EQ(manifest.SetBundles({ManifestBundle{.name = "scenes", .assets = {"Assets/Scenes/Hall.kiln", "Assets/Art/Hall.png"},
                                                .size = 1, .crc = 1, .nameWithAppendHash = "scenes_01"}}),
            "");
  const fs::path file = dir / "app/StreamingAssets/Bundles/hall";
  WriteFile(file, manifest.ToJson());
  // The checksum is taken from the file as it lies on disk, so the manifest has to be written
  // first; changing it afterwards would make the two disagree.
  ASSERT_EQ((ManifestVersion{.crc = Crc32OfFile(file), .version = 12}).Save(file.string() + ".version"), "");

  Corvid::RegisterShell();
  auto options = VirtualClock(10, dir / "app");
  options.persistentData = dir / "data";
  options.cache = dir / "cache";
  kiln::Engine engine(options);
  engine.scenes().LoadScene("Opening");
  // Each check of the condition runs one frame, so the wait itself is what moves the engine
  // forward.
  ASSERT_TRUE(WaitFor([&] {
    engine.RunFrame();
    return engine.scenes().GetActiveScene()->name() == "Splash";
  })) << log.Dump();

  EXPECT_TRUE(log.Contains("Initialize: Success"));
  EXPECT_TRUE(log.Contains("API Version: 7.3"));
  EXPECT_TRUE(log.Contains("Manifests Version: 12"));
  EXPECT_TRUE(log.Contains("DownloadURL: http://updates.example/Bundles/"));
  EXPECT_NE(engine.Find("Startup"), nullptr) << "kept across the scene change";
  std::string path = "Hall";
  // Rewrites its argument in place: the short name "Hall" becomes the full scene path, although
  // the picture has the same base name.
  Versions::GetActualPath(path);
  EXPECT_EQ(path, "Assets/Scenes/Hall.kiln") << "only paths with a load key get a short name";
  EXPECT_EQ(Versions::GetDownloadURL("arts"), "artsarts_hash");
}

}  // namespace
}  // namespace corvid::test
