#include "tools/updateserver/FtpServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSocket.h"
#include "tests/support/WaitFor.h"

namespace corvid::test {
namespace {

using Corvid::Tools::FtpServer;
using Corvid::Tools::FtpServerOptions;

// A control connection driven line by line, so each reply code can be checked as the server sent it.
class FtpClient {
 public:
  explicit FtpClient(int port) : m_fd(ConnectLoopback(port)) { m_greeting = ReadReply(); }
  ~FtpClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  const std::string& greeting() const { return m_greeting; }

  // The reply line to the command.
  std::string Send(const std::string& command) {
    const std::string line = command + "\r\n";
    ::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL);
    return ReadReply();
  }
  static int Code(const std::string& reply) { return reply.size() >= 3 ? std::stoi(reply.substr(0, 3)) : -1; }

  // EPSV, REST when offset > 0, RETR: the bytes read off the data connection and the replies to RETR
  // (the preliminary one, then the final one).
  struct Retrieval {
    std::string bytes;
    int started = -1, finished = -1;
  };
  Retrieval Retrieve(const std::string& path, uint64_t offset = 0) {
    Retrieval r;
    const int data = OpenData();
    if (data < 0) return r;
    if (offset == 0 || Code(Send("REST " + std::to_string(offset))) == 350) r.started = Code(Send("RETR " + path));
    if (r.started == 150) {
      r.bytes = ReadUntilClosed(data);
      r.finished = Code(ReadReply());
    }
    ::close(data);
    return r;
  }

  // EPSV and a connection to the port it names; -1 when either fails.
  int OpenData() {
    const std::string passive = Send("EPSV");
    const size_t bar = passive.find("|||");
    if (Code(passive) != 229 || bar == std::string::npos) return -1;
    return ConnectLoopback(std::stoi(passive.substr(bar + 3)));
  }

 private:
  std::string ReadReply() {
    size_t end;
    while ((end = m_buffer.find("\r\n")) == std::string::npos) {
      char buffer[1024];
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      m_buffer.append(buffer, static_cast<size_t>(n));
    }
    std::string line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 2);
    return line;
  }

  int m_fd;
  std::string m_buffer;
  std::string m_greeting;
};

class FtpServerTest : public ::testing::Test {
 protected:
  FtpServerTest() {
    bytes = RandomBytes(200000, 21);
    WriteFile(root / "bundles/a.bin", bytes);
    WriteFile(dir / "secret.txt", "outside the root");
    std::filesystem::create_symlink(dir / "secret.txt", root / "link.txt");
  }
  void Start(FtpServerOptions options = {}) {
    if (options.user.empty()) {
      options.user = "updater";
      options.password = "s3cret";
    }
    std::string error;
    ASSERT_TRUE(server.Start(root, options, error)) << error;
  }
  // A client logged in as the server expects.
  std::unique_ptr<FtpClient> LoggedIn() {
    auto client = std::make_unique<FtpClient>(server.port());
    EXPECT_EQ(FtpClient::Code(client->Send("USER updater")), 331);
    EXPECT_EQ(FtpClient::Code(client->Send("PASS s3cret")), 230);
    return client;
  }

  TempDir dir;
  std::filesystem::path root = dir / "root";
  std::string bytes;
  FtpServer server;
};

TEST_F(FtpServerTest, RefusesWrongCredentials) {
  Start();
  struct Case {
    const char* user;
    const char* password;
    int code;
  };
  for (const Case& c : {Case{"updater", "wrong", 530}, Case{"someone", "s3cret", 530}, Case{"updater", "", 530},
                        Case{"updater", "s3cret", 230}}) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    FtpClient client(server.port());
    EXPECT_EQ(FtpClient::Code(client.greeting()), 220);
    EXPECT_EQ(FtpClient::Code(client.Send(std::string("USER ") + c.user)), 331);
    EXPECT_EQ(FtpClient::Code(client.Send(std::string("PASS ") + c.password)), c.code);
    // Nothing is served to a session that is not logged in.
    EXPECT_EQ(FtpClient::Code(client.Send("SIZE bundles/a.bin")), c.code == 230 ? 213 : 530);
    EXPECT_EQ(FtpClient::Code(client.Send("QUIT")), 221);
  }
  EXPECT_EQ(server.refusedLogins(), 3u);
  EXPECT_EQ(server.Stats("/bundles/a.bin").retrievals, 0u);

  FtpClient noUser(server.port());
  EXPECT_EQ(FtpClient::Code(noUser.Send("PASS s3cret")), 503);
}

// What a resuming client asks: the size, a restart offset, the rest of the file, also through a working
// directory and over both passive forms.
TEST_F(FtpServerTest, ServesSizeAndRestartedRetrievals) {
  Start();
  auto client = LoggedIn();
  EXPECT_EQ(client->Send("PWD"), "257 \"/\" is the current directory.");
  EXPECT_EQ(client->Send("TYPE I"), "200 Type set to I.");
  EXPECT_EQ(FtpClient::Code(client->Send("TYPE A")), 504);
  EXPECT_EQ(client->Send("SIZE /bundles/a.bin"), "213 200000");
  EXPECT_EQ(FtpClient::Code(client->Send("REST x")), 501);
  EXPECT_EQ(FtpClient::Code(client->Send("RETR bundles/a.bin")), 425) << "no passive port opened";

  struct Case {
    uint64_t offset;
    const char* cwd;  // nullptr: stay where the previous case left it
    const char* path;
  };
  for (const Case& c : {Case{0, nullptr, "bundles/a.bin"}, Case{123457, "bundles", "a.bin"},
                        Case{199999, nullptr, "/bundles/a.bin"}, Case{200000, "/", "bundles/a.bin"}}) {
    SCOPED_TRACE(c.offset);
    if (c.cwd) {
      EXPECT_EQ(FtpClient::Code(client->Send(std::string("CWD ") + c.cwd)), 250);
    }
    const auto r = client->Retrieve(c.path, c.offset);
    EXPECT_EQ(r.started, 150);
    EXPECT_EQ(r.finished, 226);
    EXPECT_TRUE(r.bytes == bytes.substr(c.offset)) << r.bytes.size() << " bytes";
  }
  const auto stats = server.Stats("/bundles/a.bin");
  EXPECT_EQ(stats.retrievals, 4u);
  EXPECT_EQ(stats.offsets, (std::vector<uint64_t>{0, 123457, 199999, 200000}));
  EXPECT_EQ(stats.bodyBytes, 200000u + 76543u + 1u);

  // PASV gives the same port in the other notation.
  const std::string pasv = client->Send("PASV");
  EXPECT_EQ(pasv.rfind("227 Entering Passive Mode (127,0,0,1,", 0), 0u) << pasv;
  EXPECT_EQ(FtpClient::Code(client->Send("REST 200001")), 350);
  EXPECT_EQ(FtpClient::Code(client->Send("RETR bundles/a.bin")), 554);
}

TEST_F(FtpServerTest, RefusesPathsOutsideTheRoot) {
  Start();
  auto client = LoggedIn();
  for (const char* path : {"../secret.txt", "/../secret.txt", "bundles/../../secret.txt", "link.txt", "missing.bin",
                           "bundles"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FtpClient::Code(client->Send(std::string("SIZE ") + path)), 550);
    const auto r = client->Retrieve(path);
    EXPECT_EQ(r.started, 550);
    EXPECT_EQ(r.bytes, "");
  }
  for (const char* dir : {"..", "/..", "bundles/../..", "a.bin"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(FtpClient::Code(client->Send(std::string("CWD ") + dir)), 550);
  }
  EXPECT_EQ(client->Send("PWD"), "257 \"/\" is the current directory.");
}

// Each retrieval is cut after the given bytes of it, counted from its restart offset, and reported as aborted.
TEST_F(FtpServerTest, DropAfterCutsEachRetrieval) {
  FtpServerOptions options;
  options.dropAfter = 5000;
  Start(options);
  auto client = LoggedIn();
  for (uint64_t offset : {uint64_t{0}, uint64_t{150000}, uint64_t{197000}}) {
    SCOPED_TRACE(offset);
    const auto r = client->Retrieve("bundles/a.bin", offset);
    const bool cut = offset + 5000 < bytes.size();
    EXPECT_EQ(r.started, 150);
    EXPECT_EQ(r.finished, cut ? 426 : 226);
    EXPECT_TRUE(r.bytes == bytes.substr(offset, 5000)) << r.bytes.size() << " bytes";
  }
  EXPECT_EQ(server.Stats("/bundles/a.bin").bodyBytes, 13000u);
}

// A client that stops reading leaves its session blocked in a send on the data link, where shutting down
// the control connection does not reach it.
TEST_F(FtpServerTest, StopEndsARetrievalBlockedOnItsDataLink) {
  WriteFile(root / "big.bin", std::string(size_t{16} << 20, 'x'));  // far more than both socket buffers hold
  Start();
  auto client = LoggedIn();
  const int data = client->OpenData();
  ASSERT_GE(data, 0);
  EXPECT_EQ(FtpClient::Code(client->Send("RETR big.bin")), 150);
  uint64_t seen = 0;
  EXPECT_TRUE(WaitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t now = std::exchange(seen, server.Stats("/big.bin").bodyBytes);
    return now > 0 && now == seen;
  })) << "the retrieval never stalled";

  auto stopped = std::async(std::launch::async, [&] { server.Stop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::close(data);  // frees a server that missed the session, so a failure does not hang the run
  stopped.get();
  EXPECT_TRUE(ended) << "Stop waited for a session blocked on its data link";
  EXPECT_LT(server.Stats("/big.bin").bodyBytes, uint64_t{16} << 20);
}

}  // namespace
}  // namespace corvid::test
