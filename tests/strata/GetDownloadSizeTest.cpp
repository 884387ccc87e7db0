#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"
#include "strata/GetDownloadSize.h"
#include "strata/Manifest.h"
#include "strata/Updater.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Strata::DownloadInfo;
using Strata::GetDownloadSize;
using Strata::Manifest;
using Strata::ManifestBundle;
using Strata::OperationStatus;
using Strata::Versions;

ManifestBundle Bundle(const std::string& file, const std::string& content) {
  ManifestBundle b;
  b.name = file.substr(0, file.find('.'));
  b.nameWithAppendHash = file;
  b.assets = {"Assets/" + b.name + "/main.txt"};
  b.size = static_cast<int64_t>(content.size());
  b.crc = Strata::Crc32(content);
  return b;
}

// A running engine (so the one scheduler exists) over a temporary download directory.
class GetDownloadSizeTest : public ::testing::Test {
 protected:
  GetDownloadSizeTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
    Versions::DownloadDataPath = (dir / "Bundles").string();
    Versions::DownloadURL = "http://updates.example/Bundles/";
    Versions::PlatformName = "Android";
  }
  // Class-wide: a case that goes offline, or loads manifests, must not change the cases after it.
  ~GetDownloadSizeTest() override {
    Versions::OfflineMode = false;
    Versions::Manifests.clear();
    Versions::NameWithManifests.clear();
  }
  std::shared_ptr<Manifest> Load(const std::string& name, std::vector<ManifestBundle> bundles) {
    auto manifest = std::make_shared<Manifest>(name);
    EXPECT_EQ(manifest->SetBundles(std::move(bundles)), "");
    Versions::Override(manifest);
    return manifest;
  }
  void Present(const std::string& file, const std::string& content) { WriteFile(dir / "Bundles" / file, content); }
  void RunUntilDone(const std::shared_ptr<GetDownloadSize>& operation) {
    for (int i = 0; i < 100 && !operation->isDone(); ++i) engine->RunFrame();
    ASSERT_TRUE(operation->isDone());
  }
  std::string Path(const std::string& file) { return Versions::DownloadDataPath + "/" + file; }

  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

// Each kind of bundle adds to the totals as it should; only the ones still to fetch are listed, in order.
TEST_F(GetDownloadSizeTest, CountsWhatIsMissingOfEachBundle) {
  const std::string k(1000, 'k');
  struct Case {
    std::string file;
    std::string present;  // what lies at the save path ("-" for nothing)
    bool packaged;
    int64_t toFetch;      // -1: not listed
  };
  const std::vector<Case> cases = {
      {"whole.kiln3d", k, false, -1},
      {"partial.kiln3d", k.substr(0, 300), false, 700},
      {"missing.kiln3d", "-", false, 1000},
      {"packaged.kiln3d", "-", true, -1},
      {"damaged.kiln3d", std::string(1000, 'x'), false, 1000},  // full length, wrong CRC: fetched whole
      {"longer.kiln3d", k + "tail", false, 1000},            // not a prefix: counted whole
  };
  std::vector<ManifestBundle> bundles;
  for (const Case& c : cases) {
    bundles.push_back(Bundle(c.file, k));
    if (c.present != "-") Present(c.file, c.present);
    if (c.packaged) Versions::builtinAssets[c.file] = {c.file, 0};
  }
  Load("ui", bundles);

  auto operation = Versions::GetDownloadSizeAsync();
  EXPECT_FALSE(operation->isDone()) << "examined by the scheduler, not at start";
  RunUntilDone(operation);
  EXPECT_EQ(operation->status, OperationStatus::Success);
  EXPECT_TRUE(operation->bundles.empty());
  EXPECT_EQ(operation->allBundlesSize, 6000);
  int64_t total = 0;
  std::vector<std::string> listed, expected;
  for (const Case& c : cases)
    if (c.toFetch >= 0) {
      total += c.toFetch;
      expected.push_back(Path(c.file));
    }
  for (const DownloadInfo& info : operation->result) {
    listed.push_back(info.savePath);
    const std::string file = std::filesystem::path(info.savePath).filename().string();
    EXPECT_EQ(info.url, "http://updates.example/Bundles/Android/" + file);
    EXPECT_EQ(info.size, 1000);
    EXPECT_EQ(info.crc, Strata::Crc32(k));
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(operation->totalSize, total);
  EXPECT_EQ(total, 700 + 1000 + 1000 + 1000);
}

// Two manifests naming the same file: one download, both sizes counted.
TEST_F(GetDownloadSizeTest, OneEntryPerSavePath) {
  Load("ui", {Bundle("shared.kiln3d", "abc"), Bundle("own.kiln3d", "de")});
  Load("hall", {Bundle("shared.kiln3d", "abc")});
  auto operation = Versions::GetDownloadSizeAsync();
  RunUntilDone(operation);
  ASSERT_EQ(operation->result.size(), 2u);
  EXPECT_EQ(operation->result[0].savePath, Path("shared.kiln3d"));
  EXPECT_EQ(operation->result[1].savePath, Path("own.kiln3d"));
  EXPECT_EQ(operation->totalSize, 5);
  EXPECT_EQ(operation->allBundlesSize, 8);
}

// Sizes that no file can have: every manifest was range-checked when read, but the sum over several
// can still leave the 64-bit range, and records given directly were never checked. Either fails the
// operation instead of wrapping around.
TEST_F(GetDownloadSizeTest, SizesOutOfRangeFailInsteadOfWrapping) {
  constexpr int64_t kMax = INT64_MAX;
  auto Sized = [](const std::string& file, int64_t size) {
    ManifestBundle b = Bundle(file, "");
    b.size = size;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<ManifestBundle>> manifests;
    std::vector<ManifestBundle> direct;  // handed to the operation itself when not empty
    const char* error;
  };
  const std::vector<Case> cases = {
      {"two manifests past the range", {{Sized("a.kiln3d", kMax - 10)}, {Sized("b.kiln3d", 11)}}, {},
       "The sizes of the bundles add up to more than 9223372036854775807 bytes."},
      {"two manifests at the range", {{Sized("a.kiln3d", kMax - 10)}, {Sized("b.kiln3d", 10)}}, {}, ""},
      {"a negative record given directly", {}, {Sized("c.kiln3d", 4), Sized("n.kiln3d", -5)},
       "The bundle n.kiln3d has a negative size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Versions::Manifests.clear();
    Versions::NameWithManifests.clear();
    int n = 0;
    for (const auto& bundles : c.manifests) Load("m" + std::to_string(n++), bundles);
    std::shared_ptr<GetDownloadSize> operation;
    if (c.direct.empty()) {
      operation = Versions::GetDownloadSizeAsync();
    } else {
      operation = std::make_shared<GetDownloadSize>();
      for (const auto& b : c.direct) operation->bundles.push_back(std::make_shared<ManifestBundle>(b));
      operation->Start();
    }
    RunUntilDone(operation);
    EXPECT_EQ(operation->error, c.error);
    EXPECT_EQ(operation->status, *c.error ? OperationStatus::Failed : OperationStatus::Success);
    EXPECT_GE(operation->totalSize, 0);
    EXPECT_GE(operation->allBundlesSize, 0);
    EXPECT_LE(operation->totalSize, operation->allBundlesSize);
    if (!*c.error) {
      EXPECT_EQ(operation->totalSize, kMax);
    }
  }
}

// Nothing to examine finishes at start, with empty results.
TEST_F(GetDownloadSizeTest, OfflineOrNothingToExamineFinishesAtOnce) {
  Load("ui", {Bundle("a.kiln3d", "abc")});
  std::vector<std::pair<std::string, std::shared_ptr<GetDownloadSize>>> operations;
  operations.emplace_back("unknown manifest", Versions::GetDownloadSizeAsyncWithManifest("nothere"));
  operations.emplace_back("unknown asset", Versions::GetDownloadSizeAsync({"Assets/none.txt"}));
  Versions::OfflineMode = true;
  operations.emplace_back("offline", Versions::GetDownloadSizeAsync());
  auto direct = std::make_shared<GetDownloadSize>();
  direct->bundles.push_back(std::make_shared<ManifestBundle>(Bundle("b.kiln3d", "x")));
  direct->Start();
  operations.emplace_back("offline with bundles given", direct);
  for (const auto& [what, operation] : operations) {
    EXPECT_EQ(operation->status, OperationStatus::Success) << what;
    EXPECT_TRUE(operation->result.empty()) << what;
    EXPECT_EQ(operation->totalSize, 0) << what;
    EXPECT_EQ(operation->allBundlesSize, 0) << what;
  }
}

// A named manifest gives its own bundles only; named assets give theirs.
TEST_F(GetDownloadSizeTest, SelectsByManifestOrAsset) {
  Load("ui", {Bundle("a.kiln3d", "aa"), Bundle("b.kiln3d", "bbb")});
  Load("hall", {Bundle("c.kiln3d", "c")});
  auto byManifest = Versions::GetDownloadSizeAsyncWithManifest("ui");
  auto byAsset = Versions::GetDownloadSizeAsync({"Assets/b/main.txt"});
  RunUntilDone(byManifest);
  RunUntilDone(byAsset);
  EXPECT_EQ(byManifest->allBundlesSize, 5);
  ASSERT_EQ(byAsset->result.size(), 1u);
  EXPECT_EQ(byAsset->result[0].savePath, Path("b.kiln3d"));
}

// With the budget spent, each update still examines one bundle and the rest waits; the records it holds
// stay valid when their manifest is loaded again meanwhile.
TEST_F(GetDownloadSizeTest, ResumesAcrossUpdatesOnRecordsItHolds) {
  auto manifest = Load("ui", {Bundle("a.kiln3d", "aa"), Bundle("b.kiln3d", "bbb"), Bundle("c.kiln3d", "c")});
  auto operation = Versions::GetDownloadSizeAsync();
  ASSERT_EQ(manifest->SetBundles({Bundle("z.kiln3d", "zzzzzz")}), "");
  Strata::Updater::maxUpdateTimeSlice = 0;
  for (size_t left : {2u, 1u}) {
    operation->Update();
    EXPECT_EQ(operation->bundles.size(), left);
    EXPECT_FALSE(operation->isDone());
  }
  operation->Update();
  EXPECT_TRUE(operation->isDone());
  ASSERT_EQ(operation->result.size(), 3u);
  EXPECT_EQ(operation->result[2].savePath, Path("c.kiln3d"));
  EXPECT_EQ(operation->totalSize, 6);
}

// Many bundles in one frame, so that the helper thread checks files ahead of the caller: every verdict
// belongs to its own bundle, whichever thread read the file, large files and things that are no file
// (a directory, a pipe that must not stall the check) included.
TEST_F(GetDownloadSizeTest, EveryFileIsJudgedAsItsOwnWhicheverThreadReadsIt) {
  enum Kind { kWhole, kPartial, kMissing, kDamaged, kDirectory, kPipe };
  std::vector<ManifestBundle> bundles;
  std::vector<std::string> expected;
  int64_t total = 0, all = 0;
  for (int i = 0; i < 60; ++i) {
    const Kind kind = static_cast<Kind>(i % 6);
    // Distinct contents, so that a verdict given to the wrong bundle shows; two files of several MiB.
    const size_t size = i == 12 || i == 30 ? (3u << 20) + static_cast<size_t>(i) : 1000 + 37 * static_cast<size_t>(i);
    std::string content(size, '\0');
    for (size_t at = 0; at < size; ++at) content[at] = static_cast<char>((at * 31 + static_cast<size_t>(i) * 7) >> 3);
    const std::string file = "b" + std::to_string(i) + ".kiln3d";
    bundles.push_back(Bundle(file, content));
    const auto path = dir / "Bundles" / file;
    int64_t fetch = static_cast<int64_t>(size);
    switch (kind) {
      case kWhole: Present(file, content); fetch = 0; break;
      case kPartial: Present(file, content.substr(0, size / 3)); fetch -= static_cast<int64_t>(size / 3); break;
      case kMissing: break;
      case kDamaged: content[size / 2] ^= 1; Present(file, content); break;
      case kDirectory: std::filesystem::create_directories(path); break;
      case kPipe:
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    }
    all += static_cast<int64_t>(size);
    total += fetch;
    if (kind != kWhole) expected.push_back(Path(file));
  }
  Load("ui", bundles);
  auto operation = Versions::GetDownloadSizeAsync();
  engine->RunFrame();
  ASSERT_TRUE(operation->isDone()) << "one frame examines them all on the virtual clock";
  EXPECT_EQ(operation->status, OperationStatus::Success);
  std::vector<std::string> listed;
  for (const DownloadInfo& info : operation->result) listed.push_back(info.savePath);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(operation->totalSize, total);
  EXPECT_EQ(operation->allBundlesSize, all);
}

// A download URL callback may move the download folder while the operation runs: the bundles after it are
// judged by the files in the new folder, even though their files were looked at ahead of time.
TEST_F(GetDownloadSizeTest, ABundleIsJudgedByTheFolderOfTheMomentItIsExamined) {
  const std::string moved = (dir / "Moved").string();
  for (const char* file : {"a.kiln3d", "b.kiln3d", "c.kiln3d"}) WriteFile(std::filesystem::path(moved) / file, "abc");
  Load("ui", {Bundle("a.kiln3d", "abc"), Bundle("b.kiln3d", "abc"), Bundle("c.kiln3d", "abc")});
  Versions::CustomDownloadURL = [&](const std::string&) {
    Versions::DownloadDataPath = moved;
    return std::string();
  };
  auto operation = Versions::GetDownloadSizeAsync();
  RunUntilDone(operation);
  Versions::CustomDownloadURL = nullptr;
  ASSERT_EQ(operation->result.size(), 1u) << "only a, examined before the move, is missing";
  EXPECT_EQ(operation->result[0].savePath, (dir / "Bundles" / "a.kiln3d").string());
  EXPECT_EQ(operation->totalSize, 3);
}

// The check shares the pieces of large files between two threads: the sum must not depend on that.
TEST(Crc32OfFileTest, SameSumAtEverySizeAroundTheSplit) {
  TempDir dir;
  std::string content;
  for (size_t i = 0; content.size() < (1u << 20) + 3; ++i) content += static_cast<char>((i * 2654435761u) >> 13);
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{256 * 1024 - 1}, size_t{256 * 1024},
                      size_t{256 * 1024 + 1}, size_t{300001}, content.size()}) {
    const auto file = dir / ("f" + std::to_string(size));
    WriteFile(file, std::string_view(content).substr(0, size));
    EXPECT_EQ(Strata::Crc32OfFile(file), Strata::Crc32(std::string_view(content).substr(0, size))) << size;
  }
  EXPECT_EQ(Strata::Crc32OfFile(dir / "absent"), 0u);
  EXPECT_EQ(Strata::Crc32OfFile(dir.path()), 0u) << "a directory sums as missing";
}

}  // namespace
}  // namespace corvid::test
