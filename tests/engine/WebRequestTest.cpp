#include "engine/WebRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/engine/TestSupport.h"
#include "tests/support/LocalHttpServer.h"

namespace kiln::test {
namespace {

using corvid::test::ClosedPort;
using corvid::test::LocalHttpServer;
using corvid::test::RandomBytes;
using corvid::test::ReadBytes;
using corvid::test::WaitFor;

bool Finish(const std::shared_ptr<WebRequest>& request) {
  return WaitFor([&] { return request->isDone(); });
}

TEST(WebRequest, GetKeepsTheBodyAndStatus) {
  LocalHttpServer server;
  server.Serve("/hello.txt", "hello, world");
  auto request = WebRequest::Get(server.Url("/hello.txt"));
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "hello, world");
  EXPECT_EQ(request->downloadedBytes(), 12);
  EXPECT_EQ(request->progress(), 1.0f);
}

// Packaged files are read by their plain paths, odd characters and all; a missing one is an error.
TEST(WebRequest, GetReadsALocalFileByItsPath) {
  corvid::test::TempDir dir;
  const auto file = dir / "Bundles dir/ui #1%.version";
  corvid::test::WriteFile(file, "{\"version\": 3}");
  auto request = WebRequest::Get(file.string());
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "{\"version\": 3}");
  auto missing = WebRequest::Get((dir / "none.version").string());
  ASSERT_TRUE(Finish(missing));
  EXPECT_NE(missing->error(), "");
}

struct Progress {
  double value;
  int64_t received, total;
  std::thread::id thread;
};

// Binary bytes arrive intact in a file under folders that did not exist; progress runs on the transfer
// thread, grows, and ends exactly once at 1 with the whole size, when the file is already complete.
TEST(WebRequest, DownloadWritesTheExactBytesAndReportsProgress) {
  LocalHttpServer server;
  const std::string bytes = RandomBytes(1 << 20);
  server.Serve("/big.bin", bytes);
  TempDir dir;
  const auto file = dir / "a/b/big.bin";

  std::mutex mutex;
  std::vector<Progress> calls;
  std::string fileAtLastCall;
  auto request = WebRequest::Download(server.Url("/big.bin"), file, [&](double p, int64_t got, int64_t total) {
    std::lock_guard lock(mutex);
    calls.push_back({p, got, total, std::this_thread::get_id()});
    if (p >= 1.0) fileAtLastCall = ReadBytes(file.string());
  });
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->downloadedBytes(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(request->progress(), 1.0f);
  EXPECT_TRUE(ReadBytes(file.string()) == bytes);

  std::lock_guard lock(mutex);
  ASSERT_GE(calls.size(), 2u);
  int finals = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_NE(calls[i].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[i].total, static_cast<int64_t>(bytes.size()));
    if (i > 0) {
      EXPECT_GT(calls[i].received, calls[i - 1].received);
    }
    if (calls[i].value >= 1.0) ++finals;
  }
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(calls.back().value, 1.0);
  EXPECT_EQ(calls.back().received, static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(fileAtLastCall == bytes);
}

TEST(WebRequest, AnEmptyBodyStillYieldsTheFile) {
  LocalHttpServer server;
  server.Serve("/empty", "");
  TempDir dir;
  auto request = WebRequest::Download(server.Url("/empty"), dir / "x/empty");
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "x/empty"));
  EXPECT_EQ(std::filesystem::file_size(dir / "x/empty"), 0u);
}

// Failures name their cause and leave no file behind, not even an error page.
TEST(WebRequest, FailuresReportAnErrorAndLeaveNoFile) {
  LocalHttpServer server;
  struct Case {
    const char* name;
    std::string url;
    const char* errorPart;
    long code;
  };
  const Case cases[] = {
      {"missing file", server.Url("/missing.bin"), "404", 404},
      {"closed port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.bin", "127.0.0.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "out/file.bin";
    bool finalProgress = false;
    auto download = WebRequest::Download(c.url, file, [&](double p, int64_t, int64_t) { finalProgress |= p >= 1; });
    auto get = WebRequest::Get(c.url);
    ASSERT_TRUE(Finish(download));
    ASSERT_TRUE(Finish(get));
    EXPECT_NE(download->error().find(c.errorPart), std::string::npos) << download->error();
    EXPECT_NE(get->error().find(c.errorPart), std::string::npos) << get->error();
    EXPECT_EQ(download->responseCode(), c.code);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(finalProgress);
  }
}

// An abort ends the transfer as failed, removes the partial file, and no progress call starts after it.
TEST(WebRequest, AbortStopsCallbacksAndRemovesThePartialFile) {
  LocalHttpServer server;
  TempDir dir;
  const auto file = dir / "slow.bin";
  std::atomic<int> calls{0};
  std::atomic<bool> aborted{false}, calledAfterAbort{false};
  auto request = WebRequest::Download(server.Url("/slow"), file, [&](double, int64_t, int64_t) {
    if (aborted) calledAfterAbort = true;
    ++calls;
  });
  ASSERT_TRUE(WaitFor([&] { return calls >= 3; }));
  request->Abort();
  aborted = true;
  ASSERT_TRUE(Finish(request));
  EXPECT_NE(request->error().find("aborted"), std::string::npos) << request->error();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(calledAfterAbort);
  EXPECT_TRUE(WaitFor([&] { return server.slowClientLeft(); }));
}

// Dropping the last reference mid-transfer aborts it; the transfer thread outlives the request safely.
TEST(WebRequest, ReleasingARequestInFlightAbortsIt) {
  LocalHttpServer server;
  TempDir dir;
  const auto file = dir / "slow.bin";
  auto counter = std::make_shared<std::atomic<int>>(0);
  auto request = WebRequest::Download(server.Url("/slow"), file, [counter](double, int64_t, int64_t) { ++*counter; });
  ASSERT_TRUE(WaitFor([&] { return *counter >= 2; }));
  request.reset();
  EXPECT_TRUE(WaitFor([&] { return server.slowClientLeft(); }));
  // The file goes once the transfer thread has wound up: the callback's captures are released then.
  EXPECT_TRUE(WaitFor([&] { return counter.use_count() == 1 && !std::filesystem::exists(file); }));
}

}  // namespace
}  // namespace kiln::test
