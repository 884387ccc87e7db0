#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"
#include "strata/Download.h"
#include "tests/support/HeldHttpReply.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSocket.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

using Strata::Download;
using Strata::DownloadStatus;

// A loopback HTTP server that answers each request with whatever bytes the handler returns, then closes
// the connection: for servers that ignore ranges, cut a body short or trickle it.
class RawServer {
 public:
  struct Reply {
    std::string bytes;
    // Written in pieces of this size with a short pause between, when above 0.
    size_t trickle = 0;
  };
  using Handler = std::function<Reply(const std::string& request, int index)>;

  explicit RawServer(Handler handler) : m_handler(std::move(handler)) {
    m_fd = ListenLoopback(m_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    m_stopping = true;
    m_thread.join();
    ::close(m_fd);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::vector<std::string> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  // True once a client left a trickled reply before its end.
  bool clientLeft() const { return m_clientLeft; }

  static Reply Whole(const std::string& body, int status = 200) {
    return {"HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body};
  }
  // Honours "Range: bytes=N-".
  static Reply Ranged(const std::string& request, const std::string& body) {
    const size_t at = request.find("Range: bytes=");
    if (at == std::string::npos) return Whole(body);
    const size_t from = std::stoul(request.substr(at + 13));
    const std::string rest = body.substr(from);
    return {"HTTP/1.0 206 Partial Content\r\nContent-Length: " + std::to_string(rest.size()) +
            "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + rest};
  }
  // Announces the whole body but closes after `sent` bytes of it.
  static Reply CutOff(const std::string& body, size_t sent) {
    Reply reply = Whole(body);
    reply.bytes.resize(reply.bytes.size() - body.size() + sent);
    return reply;
  }

 private:
  void Serve() {
    for (int index = 0; !m_stopping;) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
      }
      const Reply reply = m_handler(request, index++);
      const size_t piece = reply.trickle ? reply.trickle : reply.bytes.size();
      for (size_t at = 0; at < reply.bytes.size() && !m_stopping; at += piece) {
        const size_t n = std::min(piece, reply.bytes.size() - at);
        if (::send(client, reply.bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
          m_clientLeft = true;
          break;
        }
        if (reply.trickle) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(client);
    }
  }

  Handler m_handler;
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_clientLeft{false};
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
};

// The range asked for in a recorded request, or -1.
long RangeStart(const std::string& request) {
  const size_t at = request.find("Range: bytes=");
  return at == std::string::npos ? -1 : std::stol(request.substr(at + 13));
}

// An engine whose start-up created the Updater, so that frames advance the downloads.
class DownloadTest : public ::testing::Test {
 protected:
  explicit DownloadTest(kiln::EngineOptions clock = VirtualClock(10)) {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(clock);
  }
  // The settings are class-wide: leave them as found for a case run after this one in the same process.
  ~DownloadTest() override { Download::MaxDownloads = 10; }
  // Frames with small real pauses until the condition holds.
  bool RunUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return condition();
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }

  LogCapture log;
  TempDir dir;
  std::unique_ptr<kiln::Engine> engine;
};

// For cases that act on a transfer while it runs: a virtual frame would wait for it to end.
class DownloadInFlightTest : public DownloadTest {
 protected:
  DownloadInFlightTest() : DownloadTest(QuickRealClock()) {}
};

// On the virtual clock the frame after a transfer starts begins only once it has ended, retries and checks
// included, so the same run reaches the same frame however fast the server is.
TEST_F(DownloadTest, AVirtualFrameWaitsForTheTransferToEnd) {
  Cue cue;
  const std::string body = RandomBytes(3000, 21);
  HeldHttpReply server(body, cue);
  auto download = Download::DownloadAsync(server.Url("/f"), Path("held/f"), {}, 3000, Strata::Crc32(body));
  engine->RunFrame();
  ASSERT_TRUE(download->status() == DownloadStatus::Progressing || download->isDone());
  std::optional<bool> doneAtStart;
  engine->SetFrameHook([&](kiln::Engine&) {
    if (!doneAtStart) doneAtStart = download->isDone();
    cue.Give();
  });
  engine->RunFrame();
  ASSERT_TRUE(doneAtStart.has_value());
  EXPECT_TRUE(*doneAtStart) << "the frame began while the transfer ran";
  EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
  EXPECT_TRUE(ReadBytes(Path("held/f")) == body) << "the file is not complete";
}

// A partial file, whether left by an earlier run or by a transfer cut off midway, is resumed by asking
// for the last byte present again, over HTTP/1.0.
TEST_F(DownloadTest, ResumesFromTheLastBytePresent) {
  const std::string body = RandomBytes(3000);
  struct Case {
    const char* name;
    bool leftOnDisk;  // else the first transfer is cut off after 1000 bytes
  };
  for (const Case& c : {Case{"left on disk", true}, Case{"cut off", false}}) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string& request, int index) {
      if (!c.leftOnDisk && index == 0) return RawServer::CutOff(body, 1000);
      return RawServer::Ranged(request, body);
    });
    const std::string path = Path(std::string(c.name) + "/f.bin");
    if (c.leftOnDisk) WriteFile(path, body.substr(0, 1000));
    auto download = Download::DownloadAsync(server.Url("/f.bin"), path, {}, 3000, Strata::Crc32(body));
    ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
    EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
    EXPECT_EQ(ReadBytes(path), body);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().rfind("GET /f.bin HTTP/1.0\r\n", 0), 0u) << requests.front();
    EXPECT_EQ(RangeStart(requests.back()), 999);
    EXPECT_EQ(requests.size(), c.leftOnDisk ? 1u : 2u);
    RunUntil([] { return !Download::Working() && Download::Cache().empty(); });
  }
}

// A server that ignores the range and sends the whole file (200, not 206): the file starts over from
// byte 0 instead of getting the body appended after what was there. With size and CRC unknown nothing
// else would notice.
TEST_F(DownloadTest, RangeAnsweredWithTheWholeFileStartsOver) {
  const std::string body = RandomBytes(3000, 11);
  struct Case {
    int64_t size;
    uint32_t crc;
  };
  int n = 0;
  for (const Case& c : {Case{3000, Strata::Crc32(body)}, Case{0, 0}}) {
    SCOPED_TRACE(c.size);
    RawServer server([&](const std::string&, int) { return RawServer::Whole(body); });
    const std::string path = Path("f" + std::to_string(n++));
    WriteFile(path, body.substr(0, 1000));
    auto download = Download::DownloadAsync(server.Url("/f"), path, {}, c.size, c.crc);
    ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
    EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
    EXPECT_EQ(ReadBytes(path), body);
    EXPECT_EQ(download->size(), 3000);
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u) << "right the first time, no retry";
    EXPECT_EQ(RangeStart(requests.front()), 999);
    RunUntil([] { return !Download::Working() && Download::Cache().empty(); });
  }
}

// Without retries, each fault ends the download as failed with its own error; mismatched files are
// deleted, a failed request keeps a partial file for the next attempt and leaves no empty one behind.
TEST_F(DownloadTest, FailuresEndWithTheirErrorAndDeleteWrongFiles) {
  LocalHttpServer server;
  const std::string body = RandomBytes(2000, 3);
  const uint32_t crc = Strata::Crc32(body);
  std::string wrong = body;
  wrong[1500] ^= 0x5a;
  server.Serve("/wrong", wrong);
  server.Serve("/short", body.substr(0, 1200));
  struct Case {
    const char* path;
    std::string error;
    bool fileKept;
    std::string present = {};
  };
  const std::vector<Case> cases = {
      {"/wrong", "Download crc " + std::to_string(Strata::Crc32(wrong)) + " mismatch to " + std::to_string(crc), false},
      {"/short", "Download lenght 1200 mismatch to 2000", false},
      {"/missing", "HTTP 404", false},
      {"/missing-partial", "HTTP 4", true, body.substr(0, 700)},
  };
  std::vector<std::shared_ptr<Download>> downloads;
  std::vector<int> completions(cases.size(), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].present.empty()) WriteFile(Path(cases[i].path + 1), cases[i].present);
    downloads.push_back(Download::DownloadAsync(
        server.Url(cases[i].path), Path(cases[i].path + 1), [&completions, i](const auto&) { ++completions[i]; }, 2000,
        crc));
    downloads.back()->retryEnabled = false;  // else the next pass would fetch it again
  }
  ASSERT_TRUE(RunUntil([] { return !Download::Working() && Download::Cache().empty(); })) << log.Dump();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(downloads[i]->status(), DownloadStatus::Failed);
    EXPECT_NE(downloads[i]->error().find(cases[i].error), std::string::npos) << downloads[i]->error();
    EXPECT_EQ(std::filesystem::exists(Path(cases[i].path + 1)), cases[i].fileKept);
    if (cases[i].fileKept) {
      EXPECT_EQ(ReadBytes(Path(cases[i].path + 1)), cases[i].present);
    }
    EXPECT_EQ(completions[i], 1);
    EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "Unable to download " + server.Url(cases[i].path) + " with error"));
  }
  EXPECT_TRUE(Download::Errors().empty());
}

// A size taken from the response that would leave the 64-bit range fails the attempt and keeps the
// partial file, instead of wrapping around to a negative size.
TEST_F(DownloadTest, AnnouncedLengthOutOfRangeFails) {
  RawServer server([](const std::string&, int) {
    return RawServer::Reply{"HTTP/1.0 206 Partial Content\r\nContent-Length: 9223372036854775807\r\n\r\nabc"};
  });
  const std::string partial = RandomBytes(1000, 21);
  WriteFile(Path("f"), partial);
  auto download = Download::DownloadAsync(server.Url("/f"), Path("f"), {}, 0, 0);
  download->retryEnabled = false;
  ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Failed);
  EXPECT_EQ(download->error(), "the announced length 9223372036854775807 is out of range");
  EXPECT_EQ(ReadBytes(Path("f")), partial);
}

// A server that takes the request and never answers fails the transfer once nothing has come for the
// engine's web request time-out, the same setting every web request follows.
TEST_F(DownloadTest, AStalledServerFailsAfterTheEngineTimeOut) {
  const auto root = dir / "server";
  WriteFile(root / "stalled.bin", RandomBytes(2000));
  Corvid::Tools::UpdateServer server;
  std::string error;
  ASSERT_TRUE(server.Start(root, {.stall = {"/stalled.bin"}}, error)) << error;
  engine->webRequestDefaults().noProgressTimeout = std::chrono::milliseconds(300);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/stalled.bin";
  auto download = Download::DownloadAsync(url, Path("out.bin"), {}, 2000, 0);
  download->retryEnabled = false;
  ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Failed);
  EXPECT_EQ(download->error(), url + ": nothing received for 0.3 s");
  EXPECT_EQ(server.Stats("/stalled.bin").requests, 1u);
}

// A wrong file is deleted and fetched again after a pause on the worker; the retry is logged.
TEST_F(DownloadTest, WrongCrcIsFetchedAgain) {
  const std::string body = RandomBytes(5000, 5);
  std::string wrong = body;
  wrong[10] ^= 1;
  RawServer server([&](const std::string& request, int index) {
    return index == 0 ? RawServer::Whole(wrong) : RawServer::Ranged(request, body);
  });
  auto download = Download::DownloadAsync(server.Url("/f"), Path("f"), {}, 5000, Strata::Crc32(body));
  ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
  EXPECT_EQ(ReadBytes(Path("f")), body);
  EXPECT_EQ(download->retryTimes(), 1);
  EXPECT_TRUE(
      log.Contains(kiln::LogLevel::Warning, "Failed to download " + server.Url("/f") + " with error Download crc"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "auto retry 0"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(RangeStart(requests[1]), -1) << "the wrong file was deleted, so it starts from zero";
}

// One missing file fails on its own while the others finish.
TEST_F(DownloadTest, MissingFileFailsWhileOthersFinish) {
  LocalHttpServer server;
  std::vector<std::string> bodies;
  std::vector<std::shared_ptr<Download>> downloads;
  for (int i = 0; i < 6; ++i) {
    bodies.push_back(RandomBytes(3000 + i * 700, i));
    if (i != 2) server.Serve("/f" + std::to_string(i), bodies.back());
    downloads.push_back(Download::DownloadAsync(server.Url("/f" + std::to_string(i)), Path("d/f" + std::to_string(i)),
                                                {}, static_cast<int64_t>(bodies.back().size()),
                                                Strata::Crc32(bodies.back())));
  }
  downloads[2]->retryEnabled = false;
  ASSERT_TRUE(RunUntil([&] {
    return std::all_of(downloads.begin(), downloads.end(), [](const auto& d) { return d->isDone(); });
  })) << log.Dump();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    if (i == 2) {
      EXPECT_EQ(downloads[i]->status(), DownloadStatus::Failed);
      EXPECT_NE(downloads[i]->error().find("404"), std::string::npos) << downloads[i]->error();
    } else {
      EXPECT_EQ(downloads[i]->status(), DownloadStatus::Success) << downloads[i]->error();
      EXPECT_EQ(ReadBytes(Path("d/f" + std::to_string(i))), bodies[i]);
    }
  }
}

// A second request for a cached address is the same download; every callback runs once, also one given
// after the download was already completed.
TEST_F(DownloadInFlightTest, CachedAddressReturnsTheSameDownload) {
  LocalHttpServer server;
  const std::string body = RandomBytes(4000);
  server.Serve("/a", body);
  int first = 0, second = 0, late = 0;
  auto a = Download::DownloadAsync(
      server.Url("/a"), Path("a"), [&](const auto&) { ++first; }, 4000);
  auto again = Download::DownloadAsync(
      server.Url("/a"), Path("a"), [&](const auto&) { ++second; }, 4000);
  EXPECT_EQ(a, again);
  EXPECT_EQ(Download::Prepared().size(), 1u);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Download url " + server.Url("/a") + " already exist."));
  // Something else in flight keeps the finished download cached.
  auto slow = Download::DownloadAsync(server.Url("/slow"), Path("slow"), {}, int64_t{1} << 30);
  ASSERT_TRUE(RunUntil([&] { return first == 1; }));
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Download::DownloadAsync(server.Url("/a"), Path("a"), [&](const auto&) { ++late; }), a);
  Frames(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(late, 1);
  EXPECT_EQ(ReadBytes(Path("a")), body);
  slow->Cancel();
}

// A file already of the expected length is checked by its CRC on the worker: a right one is never
// requested, a wrong one (stale or damaged) is fetched again from the start, also without retries, as in a
// batch. With crc 0 the length alone is enough, for a present file and for a fetched one.
TEST_F(DownloadTest, PresentFileOfFullLengthIsCheckedByItsCrc) {
  const std::string body = RandomBytes(2500, 9);
  const std::string stale = RandomBytes(2500, 10);
  RawServer server([&](const std::string& request, int) { return RawServer::Ranged(request, body); });
  struct Case {
    const char* name;
    std::string present;  // empty: nothing on disk
    uint32_t crc;
    bool retries;
    bool requested;
    std::string after;
  };
  const uint32_t crc = Strata::Crc32(body);
  const std::vector<Case> cases = {
      {"right", body, crc, true, false, body},
      {"stale", stale, crc, true, true, body},
      {"stale-no-retry", stale, crc, false, true, body},
      {"nocrc-present", stale, 0, true, false, stale},
      {"nocrc-missing", "", 0, true, true, body},
  };
  std::vector<std::shared_ptr<Download>> downloads;
  for (const Case& c : cases) {
    if (!c.present.empty()) WriteFile(Path(c.name), c.present);
    downloads.push_back(Download::DownloadAsync(server.Url(std::string("/") + c.name), Path(c.name), {}, 2500, c.crc));
    downloads.back()->retryEnabled = c.retries;
  }
  ASSERT_TRUE(RunUntil([&] {
    return std::all_of(downloads.begin(), downloads.end(), [](const auto& d) { return d->isDone(); });
  })) << log.Dump();
  const auto requests = server.requests();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(downloads[i]->status(), DownloadStatus::Success) << downloads[i]->error();
    EXPECT_EQ(downloads[i]->retryTimes(), 0) << "a repaired file is no failed attempt";
    EXPECT_EQ(ReadBytes(Path(c.name)), c.after);
    const std::string line = std::string("GET /") + c.name + " ";
    const auto seen = std::count_if(requests.begin(), requests.end(), [&](const std::string& r) { return r.rfind(line, 0) == 0; });
    EXPECT_EQ(seen, c.requested ? 1 : 0);
    for (const std::string& r : requests) {
      if (r.rfind(line, 0) == 0) {
        EXPECT_EQ(RangeStart(r), -1) << "fetched from the start";
      }
    }
  }
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Download " + Path("stale") + " has crc " +
                                                        std::to_string(Strata::Crc32(stale)) + " instead of " +
                                                        std::to_string(crc)));
}

// Pausing stops the transfer and keeps the download in flight; unpausing resumes from what was written.
TEST_F(DownloadInFlightTest, PauseAndUnPauseResume) {
  const std::string body = RandomBytes(400000, 13);
  RawServer server([&](const std::string& request, int) {
    RawServer::Reply reply = RawServer::Ranged(request, body);
    reply.trickle = 8192;
    return reply;
  });
  auto download = Download::DownloadAsync(server.Url("/f"), Path("f"), {}, 400000, Strata::Crc32(body));
  ASSERT_TRUE(RunUntil([&] { return download->downloadedBytes() > 20000; }));
  download->Pause();
  EXPECT_EQ(download->status(), DownloadStatus::Wait);
  ASSERT_TRUE(WaitFor([&] { return server.clientLeft(); })) << "the transfer stopped";
  Frames(3);
  EXPECT_TRUE(Download::Working());
  EXPECT_FALSE(download->isDone());
  download->UnPause();
  const int64_t resumedAt = download->downloadedBytes();
  EXPECT_GT(resumedAt, 0);
  ASSERT_TRUE(RunUntil([&] { return download->isDone(); })) << log.Dump();
  EXPECT_EQ(download->status(), DownloadStatus::Success) << download->error();
  EXPECT_EQ(ReadBytes(Path("f")), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(RangeStart(requests[1]), resumedAt);
}

// Cancelling stops the transfer and completes the download once as cancelled; clearing cancels what is in
// flight and forgets everything.
TEST_F(DownloadInFlightTest, CancelAndClear) {
  LocalHttpServer server;
  std::vector<DownloadStatus> seen;
  auto cancelled = Download::DownloadAsync(
      server.Url("/slow"), Path("c"), [&](const auto& d) { seen.push_back(d->status()); }, int64_t{1} << 30);
  ASSERT_TRUE(RunUntil([&] { return cancelled->downloadedBytes() > 0; }));
  cancelled->Cancel();
  ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
  Frames(2);
  EXPECT_EQ(seen, std::vector<DownloadStatus>{DownloadStatus::Canceled});
  EXPECT_EQ(cancelled->error(), "User Cancel.");
  EXPECT_TRUE(WaitFor([&] { return server.slowClientLeft(); }));

  auto cleared = Download::DownloadAsync(server.Url("/slow?again"), Path("d"), {}, int64_t{1} << 30);
  auto queued = Download::DownloadAsync(server.Url("/other"), Path("e"));
  Download::MaxDownloads = 1;
  ASSERT_TRUE(RunUntil([&] { return cleared->downloadedBytes() > 0; }));
  Download::ClearAllDownloads();
  EXPECT_EQ(cleared->status(), DownloadStatus::Canceled);
  EXPECT_EQ(cleared->error(), "User Cancel.");
  EXPECT_EQ(queued->status(), DownloadStatus::Wait);
  EXPECT_TRUE(Download::Prepared().empty());
  EXPECT_TRUE(Download::Progressing().empty());
  EXPECT_TRUE(Download::Cache().empty());
}

}  // namespace
}  // namespace corvid::test
