#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"
#include "strata/Download.h"
#include "strata/Logger.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSocket.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"

namespace corvid::test {
namespace {

using Strata::Download;
using Strata::DownloadStatus;

// A loopback HTTP server that takes every request and answers each only when the test says so: how many
// transfers are open at once, and when the next one arrives, are then the client's doing alone.
class GateServer {
 public:
  explicit GateServer(std::string body) : m_body(std::move(body)) {
    m_listener = ListenLoopback(m_port, 64);
    m_thread = std::thread([this] { Accept(); });
  }
  ~GateServer() {
    m_stopping = true;
    m_thread.join();
    for (int fd : m_pending) ::close(fd);
    ::close(m_listener);
  }
  GateServer(const GateServer&) = delete;
  GateServer& operator=(const GateServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  size_t requests() {
    std::lock_guard lock(m_mutex);
    return m_seen;
  }
  size_t mostOpen() {
    std::lock_guard lock(m_mutex);
    return m_mostOpen;
  }
  // Answers the oldest request not yet answered; false when none is waiting.
  bool AnswerOldest() {
    int fd = -1;
    {
      std::lock_guard lock(m_mutex);
      if (m_pending.empty()) return false;
      fd = m_pending.front();
      m_pending.erase(m_pending.begin());
    }
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                              "\r\nConnection: close\r\n\r\n" + m_body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
    return true;
  }

 private:
  void Accept() {
    while (!m_stopping) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
      std::lock_guard lock(m_mutex);
      m_pending.push_back(fd);
      ++m_seen;
      m_mostOpen = std::max(m_mostOpen, m_pending.size());
    }
  }

  const std::string m_body;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::vector<int> m_pending;
  size_t m_seen = 0;
  size_t m_mostOpen = 0;
};

class DownloadQueueTest : public ::testing::Test {
 protected:
  explicit DownloadQueueTest(kiln::EngineOptions clock = QuickRealClock()) {
    Corvid::RegisterShell();
    // The cases read the package's information lines; a scene run before may have switched them off.
    Strata::Logger::Loggable = true;
    engine = std::make_unique<kiln::Engine>(clock);
  }
  // The settings are class-wide: leave them as found for a case run after this one in the same process.
  ~DownloadQueueTest() override { Download::MaxDownloads = 10; }
  bool RunUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      engine->RunFrame();
      return condition();
    });
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }
  // The addresses of the "Success to download" lines, in the order they were logged.
  std::vector<std::string> Successes() {
    std::vector<std::string> urls;
    const std::string line = "Success to download ";
    for (const auto& m : log.messages())
      if (const size_t at = m.text.find(line); at != std::string::npos) urls.push_back(m.text.substr(at + line.size()));
    return urls;
  }

  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

class DownloadQueueVirtualTest : public DownloadQueueTest {
 protected:
  DownloadQueueVirtualTest() : DownloadQueueTest(VirtualClock(10)) {}
};

// On the real clock a transfer that ends makes room for the next queued one at once, without a frame in
// between, and never more than MaxDownloads are open. Completion stays with the frame step: callbacks and
// log lines come on the frame thread, in queue order.
TEST_F(DownloadQueueTest, AnEndedTransferStartsTheNextWithoutAFrame) {
  const std::string body = RandomBytes(3000, 4);
  GateServer server(body);
  Download::MaxDownloads = 2;
  constexpr size_t kCount = 6;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::thread::id>> completions;
  std::vector<std::shared_ptr<Download>> downloads;
  std::vector<std::string> urls;
  for (size_t i = 0; i < kCount; ++i) {
    urls.push_back(server.Url("/f" + std::to_string(i)));
    downloads.push_back(Download::DownloadAsync(
        urls.back(), Path("q/f" + std::to_string(i)),
        [&](const std::shared_ptr<Download>& d) {
          std::lock_guard lock(mutex);
          completions.emplace_back(d->url(), std::this_thread::get_id());
        },
        static_cast<int64_t>(body.size()), Strata::Crc32(body)));
  }
  engine->RunFrame();
  ASSERT_TRUE(WaitFor([&] { return server.requests() == 2; }));
  for (size_t answered = 0; answered < kCount; ++answered) {
    ASSERT_TRUE(server.AnswerOldest());
    if (answered + 2 < kCount) {
      ASSERT_TRUE(WaitFor([&] { return server.requests() == answered + 3; }))
          << "the freed slot waited for a frame after " << answered + 1 << " answers";
    }
  }
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(downloads.begin(), downloads.end(), [](const auto& d) { return d->isDone(); });
  })) << log.Dump();
  EXPECT_EQ(server.mostOpen(), 2u);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(completions.empty()) << "completed before a frame step";
  }
  EXPECT_TRUE(Successes().empty());

  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(mutex);
    return completions.size() == kCount;
  }));
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(downloads[i]->status(), DownloadStatus::Success) << downloads[i]->error();
    EXPECT_EQ(ReadBytes(Path("q/f" + std::to_string(i))), body);
    EXPECT_EQ(completions[i].first, urls[i]);
    EXPECT_EQ(completions[i].second, std::this_thread::get_id());
  }
  EXPECT_EQ(Successes(), urls);
}

// Clearing while workers hand their slots on: whatever a worker started is cancelled and joined before
// ClearAllDownloads returns, and what it had not started stays untouched, its file never created.
TEST_F(DownloadQueueTest, ClearingWhileWorkersStartTheNext) {
  LocalHttpServer server;
  const std::string body = RandomBytes(1500, 8);
  Download::MaxDownloads = 3;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::shared_ptr<Download>> downloads;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "/r" + std::to_string(round) + "_" + std::to_string(i);
      server.Serve(name, body);
      downloads.push_back(Download::DownloadAsync(server.Url(name), Path(name.substr(1)), {},
                                                  static_cast<int64_t>(body.size()), Strata::Crc32(body)));
    }
    engine->RunFrame();
    // Let a few transfers end and hand on their slots, a different number each round.
    ASSERT_TRUE(WaitFor([&] {
      return std::count_if(downloads.begin(), downloads.end(), [](const auto& d) { return d->isDone(); }) >= round % 7;
    }));
    Download::ClearAllDownloads();
    EXPECT_TRUE(Download::Prepared().empty());
    EXPECT_TRUE(Download::Progressing().empty());
    EXPECT_FALSE(Download::Working());
    for (size_t i = 0; i < downloads.size(); ++i) {
      const DownloadStatus status = downloads[i]->status();
      EXPECT_NE(status, DownloadStatus::Progressing) << i << " still transfers";
      if (status == DownloadStatus::Wait) {
        EXPECT_FALSE(std::filesystem::exists(downloads[i]->savePath())) << i << " was started";
      }
    }
  }
}

// On the virtual clock a frame waits for the transfers it started; the next frame completes them and fills
// their slots in the same step, so after every frame MaxDownloads are in flight until the queue runs out.
TEST_F(DownloadQueueVirtualTest, AFrameFillsTheSlotsItFreed) {
  LocalHttpServer server;
  const std::string body = RandomBytes(2000, 6);
  Download::MaxDownloads = 2;
  constexpr size_t kCount = 6;
  std::vector<std::shared_ptr<Download>> downloads;
  for (size_t i = 0; i < kCount; ++i) {
    server.Serve("/v" + std::to_string(i), body);
    downloads.push_back(Download::DownloadAsync(server.Url("/v" + std::to_string(i)), Path("v" + std::to_string(i)),
                                                {}, static_cast<int64_t>(body.size()), Strata::Crc32(body)));
  }
  for (int frame = 1; Successes().size() < kCount; ++frame) {
    ASSERT_LE(frame, 10) << log.Dump();
    SCOPED_TRACE(frame);
    engine->RunFrame();
    const size_t completed = Successes().size();
    // Started and not yet completed: in flight, or ended and waiting for the next frame step.
    EXPECT_EQ(log.Count("Start download ") - completed, std::min<size_t>(2, kCount - completed)) << log.Dump();
  }
  for (const auto& download : downloads) EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
}

}  // namespace
}  // namespace corvid::test
