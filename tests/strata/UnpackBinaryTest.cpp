#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"
#include "strata/Manifest.h"
#include "strata/UnpackArchive.h"
#include "strata/UnpackBinary.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Strata::Manifest;
using Strata::ManifestBundle;
using Strata::OperationStatus;
using Strata::UnpackBinary;
using Strata::Versions;

struct Entry {
  std::string bundle, file, content;
};

class UnpackBinaryTest : public ::testing::Test {
 protected:
  UnpackBinaryTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
    Versions::DownloadDataPath = (dir / "Bundles").string();
  }
  ~UnpackBinaryTest() override { UnpackBinary::MaxBandwidth = 10485760; }

  fs::path Archive(const std::vector<Entry>& entries) {
    const fs::path archive = dir / "data.unpack";
    Strata::UnpackArchiveWriter writer;
    EXPECT_EQ(writer.Open(archive), "");
    for (const Entry& e : entries) EXPECT_EQ(writer.Add(e.bundle, e.file, e.content), "");
    EXPECT_EQ(writer.Close(), "");
    return archive;
  }
  struct Listed {
    std::string name;
    int64_t size;
    uint32_t crc;
  };
  // One loaded manifest, "ui", listing these bundles.
  void LoadManifest(const std::vector<Listed>& listed) {
    std::vector<ManifestBundle> bundles;
    for (const Listed& l : listed) {
      ManifestBundle& b = bundles.emplace_back();
      b.name = l.name;
      b.nameWithAppendHash = l.name + "_1a.kiln3d";
      b.size = l.size;
      b.crc = l.crc;
    }
    auto manifest = std::make_shared<Manifest>("ui");
    ASSERT_EQ(manifest->SetBundles(std::move(bundles)), "");
    Versions::Override(manifest);
  }
  // A manifest that lists the bundle of every entry, as its content has it.
  void List(const std::vector<Entry>& entries) {
    std::vector<Listed> listed;
    for (const Entry& e : entries) listed.push_back({e.bundle, static_cast<int64_t>(e.content.size()), Strata::Crc32(e.content)});
    LoadManifest(listed);
  }
  // Frames run until the thread is done; the virtual clock does not sleep, so real time is given to it.
  void RunUntilDone(const std::shared_ptr<UnpackBinary>& operation) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!operation->isDone() && std::chrono::steady_clock::now() < until) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(operation->isDone());
  }
  fs::path Target(const std::string& file) { return dir / "Bundles" / file; }

  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

// New files are written, intact ones left alone, wrong ones replaced; the caller hears of each file on
// the frame thread; the archive is deleted.
TEST_F(UnpackBinaryTest, WritesNewAndWrongFilesAndSkipsIntactOnes) {
  const std::string big(10000, 'b');
  const std::vector<Entry> entries = {{"a", "a_1.kiln3d", "alpha"}, {"b", "sub/b_2.kiln3d", big}, {"c", "c_3.kiln3d", "gamma"}};
  const fs::path archive = Archive(entries);
  WriteFile(Target("sub/b_2.kiln3d"), big);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(Target("sub/b_2.kiln3d"), old);
  WriteFile(Target("c_3.kiln3d"), "gamm4");
  List(entries);

  auto operation = Versions::UnpackAsync(archive.string());
  std::vector<std::pair<std::string, float>> calls;
  const auto frameThread = std::this_thread::get_id();
  bool offThread = false;
  operation->updated = [&](const std::string& message, float progress) {
    offThread |= std::this_thread::get_id() != frameThread;
    calls.emplace_back(message, progress);
  };
  RunUntilDone(operation);

  EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
  EXPECT_FLOAT_EQ(operation->progress, 1.f);
  EXPECT_EQ(ReadBytes(Target("a_1.kiln3d")), "alpha");
  EXPECT_EQ(ReadBytes(Target("sub/b_2.kiln3d")), big);
  EXPECT_EQ(fs::last_write_time(Target("sub/b_2.kiln3d")), old) << "an intact file is not rewritten";
  EXPECT_EQ(ReadBytes(Target("c_3.kiln3d")), "gamma");
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_FALSE(offThread);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().first, "c_3.kiln3d");
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].second, calls[i].second);
}

// The unpacking thread holds the virtual clock: the first frame after the start finds it done, however
// long the writing took.
TEST_F(UnpackBinaryTest, OnTheVirtualClockTheNextFrameFindsItDone) {
  std::string big(size_t{4} << 20, '\0');
  uint32_t state = 3;
  for (char& c : big) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const std::vector<Entry> entries = {{"a", "a.kiln3d", big}, {"b", "b.kiln3d", "bee"}};
  List(entries);
  auto operation = Versions::UnpackAsync(Archive(entries).string());
  engine->RunFrame();
  ASSERT_TRUE(operation->isDone()) << "the frame began while the thread was writing";
  EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
  EXPECT_EQ(ReadBytes(Target("b.kiln3d")), "bee");
  EXPECT_EQ(engine->clockHolds(), 0u);
}

// A record that disagrees with the loaded manifest stops the unpack there.
TEST_F(UnpackBinaryTest, ManifestMismatchStops) {
  struct Case {
    int64_t size;
    uint32_t crc;
    std::string error;
  };
  for (const Case& c : {Case{6, Strata::Crc32("alpha"), "getBundle.size != size"}, Case{5, 12345, "getBundle.crc != crc"}}) {
    SCOPED_TRACE(c.error);
    Versions::Manifests.clear();
    Versions::NameWithManifests.clear();
    LoadManifest({{"free", 5, Strata::Crc32("first")}, {"a", c.size, c.crc}, {"z", 5, Strata::Crc32("after")}});
    const fs::path archive = Archive({{"free", "free.kiln3d", "first"}, {"a", "a_1.kiln3d", "alpha"}, {"z", "z.kiln3d", "after"}});
    auto operation = Versions::UnpackAsync(archive.string());
    RunUntilDone(operation);
    EXPECT_EQ(operation->status, OperationStatus::Failed);
    EXPECT_EQ(operation->error, c.error);
    EXPECT_EQ(ReadBytes(Target("free.kiln3d")), "first") << "records before it are unpacked";
    EXPECT_FALSE(fs::exists(Target("a_1.kiln3d")));
    EXPECT_FALSE(fs::exists(Target("z.kiln3d"))) << "nothing after it";
    fs::remove_all(dir / "Bundles");
  }
}

TEST_F(UnpackBinaryTest, MissingArchiveFails) {
  auto operation = Versions::UnpackAsync((dir / "none.unpack").string());
  RunUntilDone(operation);
  EXPECT_EQ(operation->status, OperationStatus::Failed);
  EXPECT_EQ(operation->error, "File not found.");
}

// An archive cut inside a record's content: the records before it are whole, the cut one leaves
// nothing that claims its size and CRC (an older file stays as it was), and the archive is kept.
TEST_F(UnpackBinaryTest, CutRecordFailsAndLeavesNoFalseTarget) {
  const std::string second(9000, 's');
  const std::vector<Entry> entries = {{"a", "a.kiln3d", "alpha"}, {"b", "b.kiln3d", second}};
  List(entries);
  const fs::path archive = Archive(entries);
  fs::resize_file(archive, fs::file_size(archive) - 100);
  WriteFile(Target("b.kiln3d"), "older");

  auto operation = Versions::UnpackAsync(archive.string());
  RunUntilDone(operation);
  EXPECT_EQ(operation->status, OperationStatus::Failed);
  EXPECT_NE(operation->error.find("b.kiln3d"), std::string::npos) << operation->error;
  EXPECT_EQ(ReadBytes(Target("a.kiln3d")), "alpha");
  EXPECT_EQ(ReadBytes(Target("b.kiln3d")), "older");
  EXPECT_FALSE(fs::exists(Target("b.kiln3d.unpack")));
  EXPECT_TRUE(fs::exists(archive)) << "a damaged archive is kept";
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "b.kiln3d"));
}

// A name that would leave the download directory is refused before anything is written.
TEST_F(UnpackBinaryTest, UnsafeFileNameIsRefused) {
  std::string bytes;
  Strata::AppendArchiveString(bytes, "evil");
  Strata::AppendArchiveString(bytes, "../evil.kiln3d");
  const std::string content = "boom";
  const uint32_t crc = Strata::Crc32(content);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xff);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(i == 0 ? content.size() : 0);
  bytes += content;
  WriteFile(dir / "evil.unpack", bytes);
  fs::create_directories(dir / "Bundles");

  auto operation = Versions::UnpackAsync((dir / "evil.unpack").string());
  RunUntilDone(operation);
  EXPECT_EQ(operation->status, OperationStatus::Failed);
  EXPECT_NE(operation->error.find("unsafe"), std::string::npos) << operation->error;
  EXPECT_FALSE(fs::exists(dir / "evil.kiln3d"));
}

// Writing is held to the bandwidth per one-second window: the thread sleeps for the rest of each full
// window. At the default limit a small archive never waits.
TEST_F(UnpackBinaryTest, BandwidthLimitMakesTheWriterWait) {
  List({{"a", "a.kiln3d", std::string(8192, 'a')}, {"b", "b.kiln3d", std::string(8192, 'b')}});
  const fs::path small = Archive({{"a", "a.kiln3d", std::string(8192, 'a')}});
  auto unthrottled = Versions::UnpackAsync(small.string());
  RunUntilDone(unthrottled);
  EXPECT_EQ(unthrottled->status, OperationStatus::Success);
  EXPECT_EQ(unthrottled->throttledMilliseconds(), 0);

  UnpackBinary::MaxBandwidth = 4096;
  const fs::path archive = Archive({{"b", "b.kiln3d", std::string(8192, 'b')}});
  auto throttled = Versions::UnpackAsync(archive.string());
  RunUntilDone(throttled);
  EXPECT_EQ(throttled->status, OperationStatus::Success);
  EXPECT_EQ(ReadBytes(Target("b.kiln3d")), std::string(8192, 'b'));
  // 8192 bytes at 4096 a second: at least (8192 / 4096 - 1) s asleep; loose, sleeps only add up to it.
  EXPECT_GE(throttled->throttledMilliseconds(), 900);
}

// An unpack abandoned half way (its owner destroyed) stops promptly and keeps the archive.
TEST_F(UnpackBinaryTest, DestroyedWhileRunningStopsAndKeepsTheArchive) {
  UnpackBinary::MaxBandwidth = 4096;
  const std::vector<Entry> entries = {{"a", "a.kiln3d", std::string(4096 * 20, 'a')}, {"b", "b.kiln3d", "bee"}};
  List(entries);
  const fs::path archive = Archive(entries);
  auto operation = Versions::UnpackAsync(archive.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Strata::Operation::Processing().clear();
  const auto started = std::chrono::steady_clock::now();
  operation.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "not the 20 s the limit would take";
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(Target("b.kiln3d")));
}

// Only records of bundles that a loaded manifest lists are written, and none takes the name of a
// manifest or a version file in the data folder; each skipped one is logged and the rest are written.
TEST_F(UnpackBinaryTest, SkipsRecordsOfUnlistedBundlesAndOfManifestNames) {
  struct Case {
    Entry entry;
    const char* skipped;  // the log line's reason; empty: written
  };
  const std::vector<Case> cases = {
      {{"a", "a_1.kiln3d", "alpha"}, ""},
      {{"stray", "stray.kiln3d", "stray"}, "no loaded manifest lists its bundle stray"},
      {{"a", "main.version", "alpha"}, "it would replace a manifest or version file"},
      {{"a", "ui", "alpha"}, "it would replace a manifest or version file"},
      {{"a", "ui.version", "alpha"}, "it would replace a manifest or version file"},
      {{"b", "sub/b_2.kiln3d", "beta"}, ""},
  };
  std::vector<Entry> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  LoadManifest({{"a", 5, Strata::Crc32("alpha")}, {"b", 4, Strata::Crc32("beta")}});
  WriteFile(Target("ui"), "the manifest");
  const fs::path archive = Archive(entries);

  auto operation = Versions::UnpackAsync(archive.string());
  RunUntilDone(operation);
  EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
  EXPECT_FALSE(fs::exists(archive));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.file);
    if (*c.skipped) {
      EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Skip " + c.entry.file + " in " + archive.string() + ": " + c.skipped))
          << log.Dump();
      EXPECT_NE(ReadBytes(Target(c.entry.file)), c.entry.content);
    } else {
      EXPECT_EQ(ReadBytes(Target(c.entry.file)), c.entry.content);
    }
  }
  EXPECT_EQ(ReadBytes(Target("ui")), "the manifest");
}

// A symbolic link below the data folder is never followed: not as a folder of the target path (the unpack
// fails), not as the temporary file nor as the file itself (both are replaced, the link's target is left
// alone).
TEST_F(UnpackBinaryTest, NeverFollowsASymbolicLink) {
  struct Case {
    const char* what;
    std::string link;     // below the data folder
    bool toFolder;        // the link points to the outside folder, else to the outside file
    std::string file;     // the record's file name
    bool fails;
  };
  const std::vector<Case> cases = {
      {"a folder of the path", "link", true, "link/planted.txt", true},
      {"a deeper folder of the path", "sub/link", true, "sub/link/planted.txt", true},
      {"the temporary file", "victim.unpack", false, "victim", false},
      {"the file itself", "leaf", false, "leaf", false},
  };
  const fs::path outside = dir / "outside";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "Bundles");
    fs::remove_all(outside);
    WriteFile(outside / "kept.txt", "outside");
    fs::create_directories(Target(c.link).parent_path());
    fs::create_symlink(c.toFolder ? outside : outside / "kept.txt", Target(c.link));
    const std::vector<Entry> entries = {{"a", c.file, "planted"}, {"b", "after.kiln3d", "after"}};
    List(entries);
    const fs::path archive = Archive(entries);

    auto operation = Versions::UnpackAsync(archive.string());
    RunUntilDone(operation);
    EXPECT_EQ(ReadBytes(outside / "kept.txt"), "outside");
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    if (c.fails) {
      EXPECT_EQ(operation->status, OperationStatus::Failed);
      EXPECT_NE(operation->error.find("is a symbolic link"), std::string::npos) << operation->error;
      EXPECT_TRUE(fs::exists(archive)) << "kept, as after any fault of the unpacking";
    } else {
      EXPECT_EQ(operation->status, OperationStatus::Success) << operation->error;
      EXPECT_FALSE(fs::is_symlink(Target(c.file)));
      EXPECT_EQ(ReadBytes(Target(c.file)), "planted");
      EXPECT_EQ(ReadBytes(Target("after.kiln3d")), "after");
      EXPECT_FALSE(fs::exists(fs::symlink_status(Target(c.file + ".unpack"))));
    }
    Versions::Manifests.clear();
    Versions::NameWithManifests.clear();
  }
}

}  // namespace
}  // namespace corvid::test
