/*
 * Checks how downloaded files are cleaned up: ClearAsync returns an operation that deletes unused
 * files over successive updates, while ClearDownload removes the whole directory in one call.
 * Tests set up their state with Load, which registers manifests in memory, and Put, which writes
 * files into a temporary download directory. They then run engine frames or call Update directly,
 * and compare the operation's status and progress with the files left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/ClearHistory.h"
#include "strata/Manifest.h"
#include "strata/Updater.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Strata::ClearHistory;
using Strata::Manifest;
using Strata::ManifestBundle;
using Strata::OperationStatus;
using Strata::Versions;

class ClearHistoryTest : public ::testing::Test {
 protected:
  ClearHistoryTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
    // This path is static state, pointed into the test's own temporary directory so that clearing
    // touches nothing else. The "Bundles" directory is not created here; it appears with the first
    // Put, which the missing-directory test relies on.
    Versions::DownloadDataPath = (dir / "Bundles").string();
  }
  // Writes nothing to disk. Only nameWithAppendHash equals a name that Put writes; the bundle's
  // plain name gets a prefix, as in "bundle/hall_3c.kiln3d", so a file can be kept only through
  // its hashed name.
  void Load(const std::string& name, const std::vector<std::string>& files) {
    std::vector<ManifestBundle> bundles;
    for (const std::string& file : files) {
      ManifestBundle b;
      b.name = "bundle/" + file;
      b.nameWithAppendHash = file;
      bundles.push_back(b);
    }
    auto manifest = std::make_shared<Manifest>(name);
    ASSERT_EQ(manifest->SetBundles(std::move(bundles)), "");
    Versions::Override(manifest);
  }
  void Put(const std::vector<std::string>& files) {
    for (const std::string& file : files) WriteFile(dir / "Bundles" / file, "x");
  }
  bool Exists(const std::string& file) { return fs::exists(dir / "Bundles" / file); }

  // Destruction runs backwards: the engine goes before the temporary directory, and the log
  // capture goes last.
  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

// Manifests, their version files and their bundles' files stay; any other file directly in the
// directory goes; subdirectories are not looked into.
TEST_F(ClearHistoryTest, DeletesOnlyFilesNoManifestUses) {
  Load("ui", {"ui_main_1a.kiln3d", "shared_2b.kiln3d"});
  Load("hall", {"hall_3c.kiln3d"});
  const std::vector<std::string> kept = {"ui", "ui.version", "hall", "hall.version", "ui_main_1a.kiln3d",
                                         "shared_2b.kiln3d", "hall_3c.kiln3d", "old/ui_main_0f.kiln3d"};
  // "ui_main_0f.kiln3d" is in both lists: it goes at the top level but stays under "old/".
  // "ui.version.tmp" shows that names are matched whole, since beginning with a kept name does not
  // save it.
  const std::vector<std::string> deleted = {"ui_main_0f.kiln3d", "room", "room.version", "ui.version.tmp"};
  Put(kept);
  Put(deleted);

  auto operation = Versions::ClearAsync();
  // The count is already known when the operation is returned, before a frame has run.
  EXPECT_EQ(operation->count, deleted.size());
  for (int i = 0; i < 20 && !operation->isDone(); ++i) engine->RunFrame();
  EXPECT_EQ(operation->status, OperationStatus::Success);
  EXPECT_FLOAT_EQ(operation->progress, 1.f);
  for (const std::string& file : kept) EXPECT_TRUE(Exists(file)) << file;
  for (const std::string& file : deleted) EXPECT_FALSE(Exists(file)) << file;
}

// One file per update once the budget is spent; progress is the share already deleted.
TEST_F(ClearHistoryTest, DeletesStepByStepWithinTheBudget) {
  Load("ui", {});
  Put({"a", "b", "c"});
  auto operation = Versions::ClearAsync();
  ASSERT_EQ(operation->count, 3u);
  // A budget of zero is spent at once, so each Update deletes a single file. Update is called
  // directly to let progress be read after every step.
  Strata::Updater::maxUpdateTimeSlice = 0;
  std::vector<float> seen;
  for (int i = 0; i < 3; ++i) {
    operation->Update();
    seen.push_back(operation->progress);
  }
  EXPECT_FALSE(fs::exists(dir / "Bundles/a") || fs::exists(dir / "Bundles/b") || fs::exists(dir / "Bundles/c"));
  ASSERT_EQ(seen.size(), 3u);
  // Progress is taken before the deletion made in the same update, giving 0/3 and then 1/3. The
  // third update would show 2/3, but it also finishes the operation, which raises progress to 1.
  EXPECT_FLOAT_EQ(seen[0], 0.f);
  EXPECT_FLOAT_EQ(seen[1], 1.f / 3);
  EXPECT_EQ(operation->status, OperationStatus::Success) << "the last deletion finishes it";
  EXPECT_FLOAT_EQ(seen[2], 1.f);
}

TEST_F(ClearHistoryTest, NothingToDeleteFinishesAtTheFirstUpdate) {
  Load("ui", {"a.kiln3d"});
  Put({"ui", "a.kiln3d"});
  auto operation = Versions::ClearAsync();
  EXPECT_EQ(operation->count, 0u);
  // An existing directory needs one update even when nothing is to be deleted; a missing one
  // finishes without any.
  EXPECT_FALSE(operation->isDone());
  engine->RunFrame();
  EXPECT_EQ(operation->status, OperationStatus::Success);
  EXPECT_FLOAT_EQ(operation->progress, 1.f);
  EXPECT_TRUE(Exists("ui") && Exists("a.kiln3d"));
}

// Before anything was downloaded there is no directory: nothing to clear, and none is created.
TEST_F(ClearHistoryTest, MissingDirectoryFinishesAtOnce) {
  auto operation = Versions::ClearAsync();
  EXPECT_EQ(operation->status, OperationStatus::Success);
  EXPECT_FALSE(fs::exists(dir / "Bundles"));
}

TEST_F(ClearHistoryTest, ClearDownloadRemovesTheWholeDirectory) {
  // The nested file shows that removal is recursive here, whereas ClearAsync leaves subdirectories
  // alone.
  Put({"ui", "deep/er/file"});
  Versions::ClearDownload();
  EXPECT_FALSE(fs::exists(dir / "Bundles"));
  EXPECT_TRUE(fs::exists(dir.path()));
  Versions::ClearDownload();  // nothing there: no error
  EXPECT_FALSE(log.Contains(kiln::LogLevel::Warning, "Unable"));
}

}  // namespace
}  // namespace corvid::test
