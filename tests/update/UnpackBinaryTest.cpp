#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ShellComponents.h"
#include "engine/Engine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "update/strata/Crc32.h"
#include "update/strata/Manifest.h"
#include "update/strata/UnpackArchive.h"
#include "update/strata/UnpackBinary.h"
#include "update/strata/Versions.h"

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
    Corvid::RegisterShellComponents();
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
  void LoadManifest(const std::string& bundleName, int64_t size, uint32_t crc) {
    ManifestBundle b;
    b.name = bundleName;
    b.nameWithAppendHash = bundleName + "_1a.kiln3d";
    b.size = size;
    b.crc = crc;
    auto manifest = std::make_shared<Manifest>("ui");
    ASSERT_EQ(manifest->SetBundles({b}), "");
    Versions::Override(manifest);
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
  const fs::path archive = Archive({{"a", "a_1.kiln3d", "alpha"}, {"b", "sub/b_2.kiln3d", big}, {"c", "c_3.kiln3d", "gamma"}});
  WriteFile(Target("sub/b_2.kiln3d"), big);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(Target("sub/b_2.kiln3d"), old);
  WriteFile(Target("c_3.kiln3d"), "gamm4");
  LoadManifest("a", 5, Strata::Crc32("alpha"));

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
    LoadManifest("a", c.size, c.crc);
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
  const fs::path archive = Archive({{"a", "a.kiln3d", "alpha"}, {"b", "b.kiln3d", second}});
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
  const fs::path archive = Archive({{"a", "a.kiln3d", std::string(4096 * 20, 'a')}, {"b", "b.kiln3d", "bee"}});
  auto operation = Versions::UnpackAsync(archive.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Strata::Operation::Processing().clear();
  const auto started = std::chrono::steady_clock::now();
  operation.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "not the 20 s the limit would take";
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(Target("b.kiln3d")));
}

}  // namespace
}  // namespace corvid::test
