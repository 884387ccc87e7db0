#include "tools/updateserver/UpdateServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"
#include "tests/support/RawHttp.h"

namespace corvid::test {
namespace {

using Corvid::Tools::UpdateServer;
using Corvid::Tools::UpdateServerOptions;

constexpr size_t kSize = 10000;

class UpdateServerTest : public ::testing::Test {
 protected:
  UpdateServerTest() {
    bytes = RandomBytes(kSize);
    WriteFile(root / "bundles/a.bin", bytes);
    WriteFile(root / "bundles/b.bin", bytes);
    WriteFile(root / "version.txt", "7\n");
    WriteFile(dir / "secret.txt", "outside the root");
    std::filesystem::create_symlink(dir / "secret.txt", root / "link.txt");
  }
  void Start(const UpdateServerOptions& options = {}) {
    std::string error;
    ASSERT_TRUE(server.Start(root, options, error)) << error;
    ASSERT_GT(server.port(), 0);
  }
  RawResponse Fetch(const std::string& path, const std::string& headers = "") {
    return RawRequest(server.port(), Get(path, headers));
  }

  TempDir dir;
  std::filesystem::path root = dir / "root";
  std::string bytes;
  UpdateServer server;
};

TEST_F(UpdateServerTest, AnswersByteRanges) {
  struct Case {
    const char* range;
    int status;
    size_t first, length;    // the part of the file in the body, for 200 and 206
    const char* contentRange;  // empty: none expected
  };
  const Case cases[] = {
      {"", 200, 0, kSize, ""},
      {"bytes=0-99", 206, 0, 100, "bytes 0-99/10000"},
      {"bytes=4000-4999", 206, 4000, 1000, "bytes 4000-4999/10000"},
      {"bytes=-500", 206, 9500, 500, "bytes 9500-9999/10000"},
      {"bytes=9999-", 206, 9999, 1, "bytes 9999-9999/10000"},
      {"bytes=0-", 206, 0, kSize, "bytes 0-9999/10000"},
      {"bytes=9000-20000", 206, 9000, 1000, "bytes 9000-9999/10000"},  // the end clamps to the file
      {"bytes=-20000", 206, 0, kSize, "bytes 0-9999/10000"},           // a suffix longer than the file
      {"bytes=10000-", 416, 0, 0, "bytes */10000"},
      {"bytes=20000-30000", 416, 0, 0, "bytes */10000"},
      {"bytes=-0", 416, 0, 0, "bytes */10000"},
      // Ranges that do not parse, or several at once, get the whole file: a valid answer to both.
      {"bytes=5-2", 200, 0, kSize, ""},
      {"bytes=0-1,5-6", 200, 0, kSize, ""},
      {"items=0-9", 200, 0, kSize, ""},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const std::string header = *c.range ? std::string("Range: ") + c.range + "\r\n" : "";
    const RawResponse r = Fetch("/bundles/a.bin", header);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("content-range"), c.contentRange);
    EXPECT_EQ(r.Header("connection"), "close");
    EXPECT_EQ(r.Header("content-length"), std::to_string(r.body.size()));
    if (c.status != 416) {
      EXPECT_EQ(r.Header("accept-ranges"), "bytes");
      EXPECT_TRUE(r.body == bytes.substr(c.first, c.length)) << "body of " << r.body.size() << " bytes";
    }
  }
}

// An HTTP/1.0 client sends no Host and reads to the end of the connection; it must get the close.
TEST_F(UpdateServerTest, AnswersHttp10AndClosesTheConnection) {
  Start();
  RawResponse r = RawRequest(server.port(), "GET /bundles/a.bin HTTP/1.0\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(r.body == bytes);

  r = RawRequest(server.port(), "GET /bundles/a.bin HTTP/1.0\r\nRange: bytes=100-199\r\n\r\n");
  EXPECT_EQ(r.status, 206);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.Header("content-range"), "bytes 100-199/10000");
  EXPECT_TRUE(r.body == bytes.substr(100, 100));

  // A 1.1 request that leaves the connection open is still answered with a close, not held.
  r = RawRequest(server.port(), "GET /version.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.body, "7\n");

  // Input the server does not read (a second request sent ahead) must not reset the connection while the
  // end of a large answer is still on its way.
  const std::string large = RandomBytes(8 << 20);
  WriteFile(root / "large.bin", large);
  r = RawRequest(server.port(), Get("/large.bin") + std::string(64 * 1024, 'x'));
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == large) << r.body.size() << " bytes";

  r = RawRequest(server.port(), "HEAD /bundles/a.bin HTTP/1.0\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-length"), "10000");
  EXPECT_EQ(r.body, "");
}

TEST_F(UpdateServerTest, BadRequestsGetOneClearStatus) {
  const std::pair<const char*, int> cases[] = {
      {"POST /bundles/a.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
      {"GET /bundles/a.bin HTTP/1.1\r\n\r\n", 400},  // 1.1 without Host
      {"GET /bundles/a.bin HTTP/2.0\r\n\r\n", 400},
      {"nonsense\r\n\r\n", 400},
      {"GET bundles/a.bin HTTP/1.0\r\n\r\n", 400},
      {"GET /bundles/a.bin HTTP/1.0\r\nno colon here\r\n\r\n", 400},
      {"GET /bundles/%zz.bin HTTP/1.0\r\n\r\n", 400},
      {"GET /bundles/missing.bin HTTP/1.0\r\n\r\n", 404},
      {"GET /bundles HTTP/1.0\r\n\r\n", 404},
  };
  Start();
  for (const auto& [request, status] : cases) {
    SCOPED_TRACE(request);
    const RawResponse r = RawRequest(server.port(), request);
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(r.closed);
  }
}

TEST_F(UpdateServerTest, RefusesPathsOutsideTheRoot) {
  using Corvid::Tools::Resolve;
  const auto canonicalRoot = std::filesystem::canonical(root);
  for (const char* path : {"/../secret.txt", "/bundles/../../secret.txt", "/link.txt", "/bundles/..\\..\\x"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Resolve(canonicalRoot, path));
  }
  EXPECT_EQ(Resolve(canonicalRoot, "/bundles/./a.bin"), canonicalRoot / "bundles/a.bin");
  EXPECT_EQ(Resolve(canonicalRoot, "//bundles//a.bin"), canonicalRoot / "bundles/a.bin");

  // Encoded dots and slashes are decoded before the check, not after.
  Start();
  for (const char* target :
       {"/%2e%2e/secret.txt", "/bundles/%2E%2E/%2e%2e/secret.txt", "/..%2fsecret.txt", "/link.txt"}) {
    SCOPED_TRACE(target);
    const RawResponse r = Fetch(target);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body.find("outside the root"), std::string::npos);
  }
  EXPECT_EQ(Fetch("/bundles/%61.bin?v=1").status, 200);
}

TEST_F(UpdateServerTest, FailingPathsAnswerTheirStatus) {
  UpdateServerOptions options;
  options.fail = {{"/bundles/a.bin", 500}, {"/version.txt", 503}};
  Start(options);
  EXPECT_EQ(Fetch("/bundles/a.bin").status, 500);
  EXPECT_EQ(Fetch("/bundles/a.bin", "Range: bytes=0-9\r\n").status, 500);
  EXPECT_EQ(Fetch("/version.txt").status, 503);
  EXPECT_EQ(Fetch("/bundles/b.bin").status, 200);
  EXPECT_EQ(server.Stats("/bundles/a.bin").requests, 2u);
  EXPECT_EQ(server.Stats("/bundles/a.bin").bodyBytes, 0u);
  EXPECT_EQ(server.Stats("/bundles/b.bin").bodyBytes, kSize);
}

// The client is promised the full length and gets fewer bytes, then the end of the connection.
TEST_F(UpdateServerTest, DropAfterCutsTheBody) {
  UpdateServerOptions options;
  options.dropAfter = 1000;
  options.dropAfterPath = {{"/bundles/b.bin", 10}};
  Start(options);

  RawResponse r = Fetch("/bundles/a.bin");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-length"), "10000");
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(r.body == bytes.substr(0, 1000));

  r = Fetch("/bundles/a.bin", "Range: bytes=5000-\r\n");  // counted from the range's first byte
  EXPECT_EQ(r.status, 206);
  EXPECT_TRUE(r.body == bytes.substr(5000, 1000));

  r = Fetch("/bundles/b.bin");  // the per-path rule wins
  EXPECT_TRUE(r.body == bytes.substr(0, 10));

  r = Fetch("/version.txt");  // a body shorter than the cut is whole
  EXPECT_EQ(r.body, "7\n");
  EXPECT_EQ(server.Stats("/bundles/a.bin").bodyBytes, 2000u);

  // A real client sees the short body as an error, not a finished download.
  httplib::Client client("127.0.0.1", server.port());
  const auto result = client.Get("/bundles/a.bin");
  EXPECT_FALSE(result && result->status == 200 && result->body.size() == kSize);
}

TEST_F(UpdateServerTest, IgnoreRangesAnswersTheWholeFile) {
  UpdateServerOptions options;
  options.ignoreRanges = true;
  Start(options);
  for (const char* range : {"bytes=100-199", "bytes=-500", "bytes=20000-"}) {
    SCOPED_TRACE(range);
    const RawResponse r = Fetch("/bundles/a.bin", std::string("Range: ") + range + "\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("content-range"), "");
    EXPECT_EQ(r.Header("accept-ranges"), "");
    EXPECT_TRUE(r.body == bytes);
  }
}

TEST_F(UpdateServerTest, ThrottleHoldsTheRate) {
  UpdateServerOptions options;
  options.throttle = 10000;  // the whole file should take about a second
  Start(options);
  const auto start = std::chrono::steady_clock::now();
  const RawResponse r = Fetch("/bundles/a.bin");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.body == bytes);
  EXPECT_GE(elapsed, std::chrono::milliseconds(800));
}

// Stop does not wait for a slow transfer to finish.
TEST_F(UpdateServerTest, StopEndsOpenTransfers) {
  UpdateServerOptions options;
  options.throttle = 100;
  Start(options);
  RawResponse r;
  std::thread client([&] { r = Fetch("/bundles/a.bin"); });
  EXPECT_TRUE(WaitFor([&] { return server.Stats("/bundles/a.bin").bodyBytes > 0; }));
  server.Stop();
  client.join();
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(r.body.size(), kSize);
  server.Stop();
}

// A stalled path takes the request and says nothing, while other paths are answered; Stop ends it.
TEST_F(UpdateServerTest, StallReadsTheRequestAndNeverAnswers) {
  UpdateServerOptions options;
  options.stall = {"/bundles/a.bin"};
  Start(options);
  RawResponse r;
  std::thread client([&] { r = Fetch("/bundles/a.bin"); });
  ASSERT_TRUE(WaitFor([&] { return server.Stats("/bundles/a.bin").requests == 1; }));
  EXPECT_TRUE(Fetch("/bundles/b.bin").body == bytes);
  server.Stop();
  client.join();
  EXPECT_TRUE(r.closed) << "ended by the stop, not by the client's read time-out";
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(server.Stats("/bundles/a.bin").bodyBytes, 0u);
}

TEST_F(UpdateServerTest, StartFailsWithAReason) {
  std::string error;
  UpdateServer other;
  EXPECT_FALSE(other.Start(dir / "nothing", {}, error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

  Start();
  UpdateServerOptions taken;
  taken.port = server.port();
  error.clear();
  EXPECT_FALSE(other.Start(root, taken, error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvid::test
