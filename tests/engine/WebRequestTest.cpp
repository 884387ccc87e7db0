#include "engine/WebRequest.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/engine/TestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSocket.h"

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

// A loopback port whose connections the kernel completes and nobody ever answers.
class SilentPort {
 public:
  SilentPort() : m_fd(corvid::test::ListenLoopback(m_port)) {}
  ~SilentPort() { ::close(m_fd); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  int m_port = 0;  // before m_fd: its initialiser fills it
  int m_fd;
};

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

// Packaged files are read by their plain paths, odd characters and all, as a file address of that path
// reads: "." and ".." go by their text, the file's size is the total, the document limit holds, a missing
// file fails with libcurl's own words, and a folder that cannot be read fails instead of giving an empty body.
TEST(WebRequest, GetReadsALocalFileByItsPath) {
  corvid::test::TempDir dir;
  const auto file = dir / "Bundles dir/ui #1%.version";
  const std::string bytes = RandomBytes(40000);  // more than one chunk
  corvid::test::WriteFile(file, bytes);
  const std::string folder = (dir / "Bundles dir").string();
  struct Case {
    std::string path;
    std::string error;  // after "<path>: "; empty for success
  } cases[] = {
      {file.string(), ""},
      {folder + "/./nowhere/../ui #1%.version", ""},
      {folder + "/none.version", "Couldn't open file " + dir.path().string() + "/Bundles%20dir/none.version"},
      {folder + "/../none", "Couldn't open file " + dir.path().string() + "/none"},
      {folder, "Couldn't read file " + dir.path().string() + "/Bundles%20dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::pair<int64_t, int64_t>> calls;
    auto request = WebRequest::Download(c.path, dir / "copy", [&](double, int64_t got, int64_t total) {
      calls.emplace_back(got, total);
    });
    auto get = WebRequest::Get(c.path);
    ASSERT_TRUE(Finish(request));
    ASSERT_TRUE(Finish(get));
    if (!c.error.empty()) {
      EXPECT_EQ(get->error(), c.path + ": " + c.error);
      EXPECT_EQ(request->error(), c.path + ": " + c.error);
      continue;
    }
    EXPECT_EQ(get->error(), "");
    EXPECT_EQ(get->responseCode(), 0);
    EXPECT_TRUE(get->text() == bytes);
    EXPECT_TRUE(ReadBytes((dir / "copy").string()) == bytes);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().second, 40000) << "the file's size is known from the first chunk";
    EXPECT_EQ(calls.back(), std::make_pair(int64_t{40000}, int64_t{40000}));
  }
  auto capped = WebRequest::Get(file.string(), WebRequestOptions{.maxBodyBytes = 39999});
  ASSERT_TRUE(Finish(capped));
  EXPECT_EQ(capped->error(), file.string() + ": the body is over its limit of 39999 bytes");
  EXPECT_TRUE(capped->text().empty());
}

// Reading a packaged file does not load libcurl and its TLS stack: runs that only read their package never
// pay for them. A process of its own, so that no earlier request has loaded it.
TEST(WebRequest, ALocalFileIsReadWithoutLoadingLibcurl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  corvid::test::TempDir dir;
  corvid::test::WriteFile(dir / "hall.version", "{}");
  EXPECT_EXIT(
      {
        auto request = WebRequest::Get((dir / "hall.version").string());
        const bool read = Finish(request) && request->error().empty() && request->text() == "{}";
        const bool curlLoaded = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
        std::_Exit(read && !curlLoaded ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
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

// A server that accepts and never answers fails both kinds of request once nothing has come for the time-out;
// a download leaves no file.
TEST(WebRequest, ASilentServerFailsAfterTheNoProgressTimeOut) {
  SilentPort silent;
  TempDir dir;
  const WebRequestOptions options{.noProgressTimeout = std::chrono::milliseconds(250)};
  auto get = WebRequest::Get(silent.Url("/hall.version"), options);
  auto download = WebRequest::Download(silent.Url("/hall"), dir / "hall", options);
  ASSERT_TRUE(Finish(get));
  ASSERT_TRUE(Finish(download));
  for (const auto& request : {get, download}) {
    EXPECT_EQ(request->error(), request->url() + ": nothing received for 0.25 s");
    EXPECT_EQ(request->downloadedBytes(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "hall"));
}

// The time-out counts from the last byte, not from the start: a body that keeps coming is never cut.
TEST(WebRequest, ATrickleThatKeepsComingOutlastsTheTimeOut) {
  LocalHttpServer server;
  TempDir dir;
  auto request = WebRequest::Download(server.Url("/slow"), dir / "slow.bin",
                                      WebRequestOptions{.noProgressTimeout = std::chrono::milliseconds(200)});
  // About a second and a half of trickle: several time-outs long.
  ASSERT_TRUE(WaitFor([&] { return request->downloadedBytes() >= (1 << 20) || request->isDone(); }));
  EXPECT_FALSE(request->isDone()) << request->error();
}

// A body over the limit stops the request at once, whether its length was announced (the slow body says
// 1 GiB) or not (the endless one is chunked): one clear error, little more than the limit read, no file.
TEST(WebRequest, ABodyOverTheLimitStopsTheRequestAtOnce) {
  LocalHttpServer server;
  constexpr int64_t kLimit = 256 * 1024;
  const WebRequestOptions options{.maxBodyBytes = kLimit};
  for (const char* path : {"/endless", "/slow"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    auto get = WebRequest::Get(server.Url(path), options);
    auto download = WebRequest::Download(server.Url(path), dir / "body", options);
    ASSERT_TRUE(Finish(get));
    ASSERT_TRUE(Finish(download));
    for (const auto& request : {get, download}) {
      EXPECT_EQ(request->error(), request->url() + ": the body is over its limit of 262144 bytes");
      EXPECT_LE(request->downloadedBytes(), kLimit);
    }
    EXPECT_TRUE(get->text().empty()) << "a cut document is not kept";
    EXPECT_FALSE(std::filesystem::exists(dir / "body"));
  }
  EXPECT_TRUE(WaitFor([&] { return server.endlessClientLeft() && server.slowClientLeft(); }));
  EXPECT_LT(server.endlessBytesSent(), LocalHttpServer::kEndlessCap);
}

// A body of exactly the limit is whole. Without options, requests take the engine's defaults: documents read
// into memory are capped, files are not.
TEST(WebRequest, TheLimitItselfPassesAndTheEngineDefaultsCapDocumentsOnly) {
  LocalHttpServer server;
  const std::string bytes = RandomBytes(1000);
  server.Serve("/doc", bytes);
  auto exact = WebRequest::Get(server.Url("/doc"), WebRequestOptions{.maxBodyBytes = 1000});
  ASSERT_TRUE(Finish(exact));
  EXPECT_EQ(exact->error(), "");
  EXPECT_TRUE(exact->text() == bytes);

  Engine engine;
  engine.webRequestDefaults().maxDocumentBytes = 999;
  TempDir dir;
  auto document = WebRequest::Get(server.Url("/doc"));
  auto file = WebRequest::Download(server.Url("/doc"), dir / "doc");
  ASSERT_TRUE(Finish(document));
  ASSERT_TRUE(Finish(file));
  EXPECT_EQ(document->error(), server.Url("/doc") + ": the body is over its limit of 999 bytes");
  EXPECT_EQ(file->error(), "");
  EXPECT_TRUE(ReadBytes((dir / "doc").string()) == bytes);
}

}  // namespace
}  // namespace kiln::test
