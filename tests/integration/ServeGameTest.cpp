/*
 * Starts the game server as a background process and talks to it over loopback sockets. The
 * working case takes the port from the server's first output line, sends a validation packet and a
 * request, and compares the replies with the rule file; a second client then shows that a wrong
 * key gets the connection closed. The failing cases run the command to its end and expect exit
 * code 1, one line on stderr and nothing on stdout.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "net/DataAnalyzer.h"
#include "tests/gameserver/GameClient.h"
#include "tests/integration/CorvidProcess.h"
#include "tests/support/LogCapture.h"

namespace corvid::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The port named by the server's one line, or 0.
uint16_t ListeningPort(BackgroundCorvid& server) {
  const auto line = server.ReadLine();
  const std::string prefix = "serving game on 127.0.0.1:";
  if (!line || !line->starts_with(prefix)) return 0;
  const std::string port = line->substr(prefix.size());
  // std::stoi throws on text without a number and ignores trailing letters, so anything but digits
  // is turned into 0 first.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<uint16_t>(std::stoi(port));
}

TEST(ServeGame, AnswersAsTheRuleFileSaysAndStopsOnASignal) {
  LogCapture quiet;
  TempDir dir;
  WriteFile(dir / "rules.json", R"({"rules": [
      {"main": 1, "sub": 2, "reply": [{"main": 1, "sub": 3, "text": "welcome"}, {"main": 1, "sub": 4, "echo": true}]}]})");
  // The key comes through the environment, never the command line.
  ::setenv("CORVID_VALIDATE_KEY", "env-key", 1);
  // The variable must be set before this constructor starts the process, which gets its
  // environment at that point; removing it afterwards keeps the key from later children. Port 0
  // lets the system pick a free port, so runs side by side do not collide.
  BackgroundCorvid server({"serve", "game", "--port", "0", "--rules", (dir / "rules.json").string()});
  ::unsetenv("CORVID_VALIDATE_KEY");
  const uint16_t port = ListeningPort(server);
  ASSERT_NE(port, 0);

  GameClient client(port);
  ASSERT_TRUE(client.connected());
  // Validation comes first in the stream and the request follows in the same send, so the server
  // has to tell the two packets apart by itself.
  Bytes stream = DataAnalyzer::FirstPacket(DataAnalyzer::ValidateFrame("env-key"));
  const Bytes request = GameClient::Encode(1, 2, Bytes{'h', 'i'});
  stream.insert(stream.end(), request.begin(), request.end());
  ASSERT_TRUE(client.Send(stream));
  const auto welcome = client.NextFrame();
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(welcome->verified);
  EXPECT_EQ(welcome->sub, 3);
  EXPECT_EQ(welcome->body, (Bytes{'w', 'e', 'l', 'c', 'o', 'm', 'e'}));
  // The rule lists two replies, so the second frame is the echo of the request's body, after the
  // fixed text.
  const auto echo = client.NextFrame();
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->body, (Bytes{'h', 'i'}));

  GameClient wrongKey(port);
  ASSERT_TRUE(wrongKey.Send(DataAnalyzer::FirstPacket(DataAnalyzer::ValidateFrame("guess"))));
  EXPECT_TRUE(wrongKey.WaitForClose()) << "the key from the environment is the one checked";

  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_FALSE(server.ReadLine(std::chrono::seconds(5))) << "one line on standard output, and no more";
}

TEST(ServeGame, FailsWithOneLineOnABadRuleFileOrPort) {
  TempDir dir;
  WriteFile(dir / "bad.json", R"({"rules": [{"main": 70000, "sub": 1, "action": "close"}]})");
  // The address is bound with port 0, so getsockname is needed to learn which port the system
  // chose. The socket stays listening until the loop is over; closed earlier, the port would be
  // free and the last case would start a server instead of failing.
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string busyPort = std::to_string(ntohs(addr.sin_port));

  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"serve", "game", "--rules", (dir / "bad.json").string()}, "rules[0].main"},
      {{"serve", "game", "--rules", (dir / "missing.json").string()}, "cannot read"},
      {{"serve", "game", "--port", busyPort}, "cannot listen on 127.0.0.1:" + busyPort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto result = RunCorvid(c.args);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  ::close(busy);
}

}  // namespace
}  // namespace corvid::test
