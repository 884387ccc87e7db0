#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "strata/Crc32.h"
#include "strata/Download.h"
#include "strata/DownloadVersions.h"
#include "strata/Versions.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"

namespace corvid::test {
namespace {

using Strata::Download;
using Strata::DownloadInfo;
using Strata::DownloadStatus;
using Strata::DownloadVersions;
using Strata::OperationStatus;
using Strata::Versions;

class DownloadVersionsTest : public ::testing::Test {
 protected:
  DownloadVersionsTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
  }
  // Frames with small real pauses until the condition holds; `each` runs after every frame.
  bool RunUntil(const std::function<bool()>& condition, const std::function<void()>& each = {}) {
    return WaitFor([&] {
      engine->RunFrame();
      if (each) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return condition();
    });
  }
  // Items served by the server, one body each; sizes vary so that progress is uneven.
  std::vector<DownloadInfo> Items(int count, bool serve = true) {
    std::vector<DownloadInfo> items;
    for (int n = 0; n < count; ++n) {
      const int i = static_cast<int>(bodies.size());
      const std::string name = "/b" + std::to_string(i) + ".kiln3d";
      bodies.push_back(RandomBytes(500 + static_cast<size_t>(i % 17) * 1300, static_cast<uint32_t>(i)));
      if (serve) server.Serve(name, bodies.back());
      items.push_back({server.Url(name), (dir / ("Bundles" + name)).string(),
                       static_cast<int64_t>(bodies.back().size()), Strata::Crc32(bodies.back())});
    }
    return items;
  }

  LogCapture log;
  TempDir dir;
  LocalHttpServer server;
  std::vector<std::string> bodies;
  std::unique_ptr<kiln::Engine> engine;
};

// Many files: never more than ten in flight, each ends with its size and CRC, and the batch's progress
// only grows and ends at 1.
TEST_F(DownloadVersionsTest, ManyFilesWithTenInFlight) {
  const auto items = Items(200);
  auto batch = Versions::DownloadAsync(items);
  ASSERT_EQ(batch->progressing.size(), 200u);
  // Seen by each download's per-frame callback, before that frame completes any: what the frame started.
  size_t mostInFlight = 0;
  for (const auto& download : batch->progressing)
    download->updated = [&](const auto&) { mostInFlight = std::max(mostInFlight, Download::Progressing().size()); };
  float last = 0;
  bool backwards = false;
  int updates = 0;
  batch->updated = [&](const std::shared_ptr<DownloadVersions>& b) {
    ++updates;
    backwards = backwards || b->progress < last;
    last = b->progress;
  };
  ASSERT_TRUE(RunUntil([&] { return batch->isDone(); },
                       [&] { mostInFlight = std::max(mostInFlight, Download::Progressing().size()); }))
      << log.Dump();
  EXPECT_EQ(batch->status, OperationStatus::Success) << batch->error;
  EXPECT_EQ(mostInFlight, 10u);
  EXPECT_FALSE(backwards);
  EXPECT_GT(updates, 0);
  EXPECT_FLOAT_EQ(batch->progress, 1.f);
  EXPECT_EQ(batch->downloaded.size(), 200u);
  EXPECT_EQ(batch->downloadedBytes, batch->totalSize);
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(ReadBytes(items[i].savePath).size(), bodies[i].size()) << i;
    ASSERT_EQ(Strata::Crc32OfFile(items[i].savePath), items[i].crc) << i;
  }
}

// A failing item fails the batch once the others are done; Retry fetches only that one.
TEST_F(DownloadVersionsTest, FailedItemFailsTheBatchAndRetryFetchesOnlyIt) {
  auto items = Items(4);
  const auto missing = Items(1, false).front();
  items.insert(items.begin() + 2, missing);
  int64_t goodBytes = 0;
  for (const auto& item : items)
    if (item.url != missing.url) goodBytes += item.size;
  auto batch = Versions::DownloadAsync(items);
  float lastProgress = 0;
  batch->updated = [&](const std::shared_ptr<DownloadVersions>& b) { lastProgress = b->progress; };
  int completions = 0;
  batch->completed = [&](const auto&) { ++completions; };
  ASSERT_TRUE(RunUntil([&] { return batch->isCompleted(); })) << log.Dump();
  EXPECT_EQ(batch->status, OperationStatus::Failed);
  EXPECT_EQ(batch->error, "部分文件下载失败。");
  EXPECT_EQ(completions, 1);
  ASSERT_EQ(batch->errors.size(), 1u);
  EXPECT_EQ(batch->errors[0]->url(), missing.url);
  EXPECT_EQ(batch->errors[0]->retryTimes(), 0) << "a batch's downloads are not retried on their own";
  EXPECT_FLOAT_EQ(lastProgress, static_cast<float>(goodBytes) / static_cast<float>(batch->totalSize));
  EXPECT_TRUE(
      log.Contains(kiln::LogLevel::Warning, "Unable to complete DownloadVersions with error: 部分文件下载失败。"));

  server.Serve(missing.url.substr(missing.url.find("/b")), bodies.back());
  log.Clear();
  batch->Retry();
  ASSERT_TRUE(RunUntil([&] { return batch->isDone(); })) << log.Dump();
  EXPECT_EQ(batch->status, OperationStatus::Success) << batch->error;
  EXPECT_FLOAT_EQ(batch->progress, 1.f);
  EXPECT_EQ(batch->downloadedBytes, batch->totalSize);
  EXPECT_EQ(batch->downloaded.size(), items.size());
  EXPECT_EQ(log.Count("Start download "), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains("Start download " + missing.url));
  EXPECT_EQ(ReadBytes(missing.savePath), bodies.back());
}

// A batch whose requests all fail before a byte arrives (an https address to a plain HTTP port, so the
// TLS handshake fails) leaves no file behind that was not there; a true partial file stays as it was.
TEST_F(DownloadVersionsTest, FailedHandshakeLeavesNoEmptyFiles) {
  const std::string tls = "https://127.0.0.1:" + std::to_string(server.port());
  const std::string partial = RandomBytes(1000, 7);
  const std::string partialPath = (dir / "Bundles/partial.kiln3d").string();
  WriteFile(partialPath, partial);
  const std::vector<DownloadInfo> items = {
      {tls + "/new.kiln3d", (dir / "Bundles/new.kiln3d").string(), 3000, 1},
      {tls + "/sub/deep.kiln3d", (dir / "Bundles/sub/deep.kiln3d").string(), 3000, 1},
      {tls + "/partial.kiln3d", partialPath, 3000, 1},
  };
  auto batch = Versions::DownloadAsync(items);
  ASSERT_TRUE(RunUntil([&] { return batch->isDone(); })) << log.Dump();
  EXPECT_EQ(batch->status, OperationStatus::Failed);
  EXPECT_EQ(batch->error, "部分文件下载失败。");
  EXPECT_EQ(batch->errors.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(items[0].savePath));
  EXPECT_FALSE(std::filesystem::exists(items[1].savePath));
  EXPECT_EQ(ReadBytes(partialPath), partial);
}

// Sizes that add up past the 64-bit range (items a script made up) hold the total at the limit.
TEST_F(DownloadVersionsTest, TotalOfHugeSizesStaysInRange) {
  constexpr int64_t kMax = INT64_MAX;
  const std::vector<DownloadInfo> items = {
      {server.Url("/none1"), (dir / "Bundles/none1").string(), kMax, 1},
      {server.Url("/none2"), (dir / "Bundles/none2").string(), kMax, 1},
  };
  auto batch = Versions::DownloadAsync(items);
  EXPECT_EQ(batch->totalSize, kMax);
  ASSERT_TRUE(RunUntil([&] { return batch->isDone(); })) << log.Dump();
  EXPECT_EQ(batch->status, OperationStatus::Failed);
  EXPECT_GE(batch->progress, 0.f);
}

TEST_F(DownloadVersionsTest, NoItemsFinishesAtOnce) {
  auto batch = Versions::DownloadAsync({});
  EXPECT_EQ(batch->status, OperationStatus::Success);
  EXPECT_FLOAT_EQ(batch->progress, 1.f);
  int completions = 0;
  batch->completed = [&](const auto&) { ++completions; };
  ASSERT_TRUE(RunUntil([&] { return batch->isCompleted(); }));
  EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace corvid::test
