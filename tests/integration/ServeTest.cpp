/*
 * Runs the update server as a background process on a temporary folder and requests files from it
 * over loopback HTTP. The fixture builds the folder and reads the port from the server's start-up
 * line, which must happen before the first request. The tests cover whole files and byte ranges,
 * paths that try to leave the folder, switches that inject faults, and stopping by signal. The
 * command tests need no running server: they expect bad arguments to fail with one line on stderr.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/WebRequest.h"
#include "tests/integration/CorvidProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RawHttp.h"

namespace corvid::test {
namespace {

// The request line exactly as written (clients would normalise the dots away); the status code back.
int RawStatus(int port, const std::string& target, std::string* body = nullptr) {
  // "Connection: close" asks the server to end the connection after its reply, so the end of the
  // response is also the end of the stream.
  const RawResponse r = RawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  if (body) *body = r.body;
  return r.status;
}

class Serve : public ::testing::Test {
 protected:
  Serve() {
    bytes = RandomBytes(300 * 1024);
    WriteFile(root / "bundles/a.bin", bytes);
    WriteFile(dir / "secret.txt", "outside the root");
    // The link sits inside the root but points outside it, so a check of the request path's text
    // alone would let it through.
    std::filesystem::create_symlink(dir / "secret.txt", root / "link.txt");
  }
  // Starts the server and reads its one line; the port it names.
  int Start(BackgroundCorvid& server) {
    const auto line = server.ReadLine();
    if (!line) return -1;
    const std::string prefix = "serving " + root.string() + " on http://127.0.0.1:";
    if (!line->starts_with(prefix) || !line->ends_with("/")) return -1;
    // The last 1 drops the closing slash: "8080/" after the prefix gives "8080". The length cannot
    // wrap below zero, because the prefix ends in a colon and a line that also ends in a slash is
    // longer than it.
    const std::string port = line->substr(prefix.size(), line->size() - prefix.size() - 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(port);
  }

  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path root = dir / "root";
  std::string bytes;
};

TEST_F(Serve, ServesTheFilesUnderTheRootWithByteRanges) {
  BackgroundCorvid server({"serve", "update", "--root", root.string()});
  const int port = Start(server);
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

  auto request = kiln::WebRequest::Get(base + "bundles/a.bin");
  ASSERT_TRUE(WaitFor([&] { return request->isDone(); }));
  EXPECT_EQ(request->error(), "");
  EXPECT_TRUE(request->text() == bytes);

  httplib::Client client("127.0.0.1", port);
  // Both ends of a byte range are included, so 1000-1999 is 1000 bytes, the same as substr(1000,
  // 1000).
  auto part = client.Get("/bundles/a.bin", {{"Range", "bytes=1000-1999"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == bytes.substr(1000, 1000));

  EXPECT_EQ(RawStatus(port, "/bundles/missing.bin"), 404);
  // A folder is answered like a missing file, not with a listing.
  EXPECT_EQ(RawStatus(port, "/bundles"), 404);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// Nothing outside the root is served, however the path climbs out.
TEST_F(Serve, RefusesPathsOutsideTheRoot) {
  BackgroundCorvid server({"serve", "update", "--root", root.string(), "--port", "0", "--host", "127.0.0.1"});
  const int port = Start(server);
  ASSERT_GT(port, 0);
  // %2e is an encoded dot and %2f an encoded slash, so a check made before decoding would miss
  // these forms.
  for (const char* target : {"/../secret.txt", "/bundles/../../secret.txt", "/%2e%2e/secret.txt",
                             "/bundles/%2E%2E/%2e%2e/secret.txt", "/..%2fsecret.txt", "/link.txt"}) {
    SCOPED_TRACE(target);
    std::string reply;
    const int status = RawStatus(port, target, &reply);
    EXPECT_GE(status, 400);
    EXPECT_EQ(reply.find("outside the root"), std::string::npos);
  }
  EXPECT_EQ(RawStatus(port, "/bundles/./a.bin"), 200);  // a harmless dot still reaches the file
}

TEST_F(Serve, InterruptEndsTheServerCleanly) {
  BackgroundCorvid server({"serve", "update", "--root", root.string()});
  ASSERT_GT(Start(server), 0);
  EXPECT_EQ(server.Stop(SIGINT), 0);
}

// The folder as a positional argument, with the switches that make the server misbehave for clients.
TEST_F(Serve, TakesTheFolderPositionallyWithFaultSwitches) {
  // A path may be given with or without its leading slash. Without "=code" the failure is 500, and
  // it applies even though gone.bin does not exist and would otherwise be a 404.
  BackgroundCorvid server({"serve", "update", root.string(), "--fail", "bundles/a.bin=503", "--fail", "/gone.bin",
                           "--ignore-ranges", "--drop-after", "cut.bin=10", "--stall", "quiet.bin"});
  const int port = Start(server);
  ASSERT_GT(port, 0);
  // These files are written after the server has started, so it has to look for them at the time
  // of the request.
  WriteFile(root / "b.bin", bytes);
  WriteFile(root / "cut.bin", bytes);
  EXPECT_EQ(RawStatus(port, "/bundles/a.bin"), 503);
  EXPECT_EQ(RawStatus(port, "/gone.bin"), 500);

  httplib::Client client("127.0.0.1", port);
  // With ranges ignored, the same request that gives 206 elsewhere returns 200 and all 307200
  // bytes.
  auto whole = client.Get("/b.bin", {{"Range", "bytes=1000-1999"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_TRUE(whole->body == bytes);

  std::string reply;
  EXPECT_EQ(RawStatus(port, "/cut.bin", &reply), 200);
  // The status line still says 200; only the body is cut, after the 10 bytes named by the switch.
  EXPECT_EQ(reply.size(), 10u);

  // A stalled path answers nothing; the signal still ends the server at once.
  WriteFile(root / "quiet.bin", bytes);
  // A plain socket lets the test send the request and go on to the signal without waiting for a
  // reply.
  const int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  const std::string request = Get("/quiet.bin");
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  bool closed = false;
  EXPECT_EQ(ReadUntilClosed(fd, &closed), "");
  // An orderly close, or a reset when the server ended before it had read the request: nothing answered.
  const int readError = errno;
  EXPECT_TRUE(closed || readError == ECONNRESET) << std::strerror(readError);
  ::close(fd);
}

TEST(ServeCommand, BadSwitchesFailWithOneLine) {
  TempDir dir;
  const std::string root = dir.path().string();
  // The rows are a missing folder, a code that is no number, a code that is no failure, an empty
  // path, a drop rule without a path and count, and a negative count.
  const std::vector<std::vector<std::string>> cases = {
      {"serve", "update"},
      {"serve", "update", root, "--fail", "a.bin=abc"},
      {"serve", "update", root, "--fail", "a.bin=200"},
      {"serve", "update", root, "--fail", "=500"},
      {"serve", "update", root, "--drop-after", "lots"},
      {"serve", "update", root, "--drop-after", "a.bin=-1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const auto result = RunCorvid(args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_NE(RunCorvid({"serve", "update", root, "--root", root}).exitCode, 0);  // one folder, not two
}

TEST(ServeCommand, AMissingRootFailsWithOneLine) {
  TempDir dir;
  const auto result = RunCorvid({"serve", "update", "--root", (dir / "nothing").string()});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.ErrLines().size(), 1u) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace corvid::test
