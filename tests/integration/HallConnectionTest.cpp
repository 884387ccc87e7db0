/*
 * Plays both ends of a game connection on this machine: a background server answers from a rules
 * file, and a scripted client must hear both replies before it quits by itself. The server starts
 * first because its printed line supplies the port that is written into the client's script. The
 * answers are judged by the client's log lines, counted once the run has ended.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

// The port named by the game server's one line, or 0.
int GamePort(BackgroundCorvid& server) {
  const auto line = server.ReadLine();
  const std::string prefix = "serving game on 127.0.0.1:";
  if (!line || !line->starts_with(prefix)) return 0;
  // atoi stops at the first non-digit and gives 0 when there are no digits, so a malformed line
  // fails the caller's port check too.
  return std::atoi(line->c_str() + prefix.size());
}

// The whole road from the command line: a hall script connects to `corvid serve game`, validates with the
// key given by --set, asks and hears the answer; the key is never printed.
TEST(HallConnection, ScriptTalksToTheDevelopmentGameServer) {
  TempDir dir;
  WriteFile(dir / "rules.json", R"({"rules": [
      {"main": 0, "sub": 2, "reply": [{"main": 1, "sub": 9, "text": "validated"}]},
      {"main": 1, "sub": 2, "reply": [{"main": 1, "sub": 3, "text": "welcome"}]}]})");
  // The variable is set only while the server is constructed, so the client run later is given the
  // key through --set.
  const std::string key = "integration-secret-key";
  ::setenv("CORVID_VALIDATE_KEY", key.c_str(), 1);
  BackgroundCorvid server({"serve", "game", "--port", "0", "--rules", (dir / "rules.json").string()});
  ::unsetenv("CORVID_VALIDATE_KEY");
  const int port = GamePort(server);
  ASSERT_GT(port, 0);

  PackageCopy app;
  // The raw string is cut in two to splice in the port. Request 1/2 brings back 1/3 and validation
  // brings 1/9; their texts are the keys of heard, so the script quits whichever comes first.
  app.SetScript("Logic/HallManager", R"(
HallManager = {}
local heard = {}
function HallManager.OnInitOK()
  Corvid.AppConst.GSocketAddress = "127.0.0.1"
  Corvid.AppConst.GSocketPort = )" + std::to_string(port) + R"(
  local g = NetGServer.Instance
  g.ConnectCompleted = function() g:SendTCP_Validate() end
  local buf = Corvid.ByteBuffer.New()
  buf:WriteString("hi")
  g:SendMessage(1, 2, buf)
end
function NetGServer.HandleData(main, sub, noBody, buf)
  local text = buf:ReadBytes(buf:getLength())
  Corvid.Util.Log("fx: answer " .. main .. "/" .. sub .. " " .. text)
  heard[text] = true
  if heard.validated and heard.welcome then kiln.Application.Quit() end
end)");
  const RunResult r = RunCorvid({"run", "--content", app.root().string(), "--data", app.data().string(), "--scripts",
                                 app.scripts().string(), "--clock", "real", "--seconds", "20", "--set",
                                 "NetGServer.ValidateKey=" + key});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("fx: answer 1/3 welcome"), 1u) << r.out;
  EXPECT_EQ(r.Count("fx: answer 1/9 validated"), 1u) << r.out;
  EXPECT_EQ(r.Count("GServer发送正版验证"), 1u);
  EXPECT_EQ(r.out.find(key), std::string::npos) << "the key was printed";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace corvid::test
