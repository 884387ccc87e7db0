#include <gtest/gtest.h>

#include "tests/integration/CorvidProcess.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// A wrong command line ends with exit code 2 and one line on standard error naming what is wrong; a
// missing or misspelt command names the commands there are.
TEST(CommandLine, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  TempDir dir;
  const std::string root = dir.path().string();
  const struct {
    std::vector<std::string> args;
    std::string error;  // a part of the one line
  } cases[] = {
      {{}, "corvid: no command given; the commands are run, demo, serve, pack"},
      {{"rnu"}, "corvid: unknown command 'rnu'; the commands are run, demo, serve, pack"},
      {{"serve"}, "corvid serve: no command given; the commands are update, ftp, game"},
      {{"serve", "updat", root}, "corvid serve: unknown command 'updat'; the commands are update, ftp, game"},
      {{"run", "--content", root, "--bogus"}, "corvid run: "},
      {{"run", "--content", root, "--frames", "-5"}, "--frames"},
      {{"run"}, "--content is required"},
      {{"serve", "update", root, "--throttle", "-1"}, "--throttle"},
      {{"serve", "update", root, "--throttle", "18446744073709551616"}, "--throttle"},
      {{"serve", "update", root, "--throttle", "1e3"}, "--throttle"},
      {{"serve", "update", root, "--port", "65536"}, "--port"},
      {{"serve", "update", root, "--fail", "a.bin=200"}, "--fail a.bin=200"},
      {{"serve", "update"}, "give the folder to serve"},
      {{"serve", "ftp", root, "--drop-after", "-1"}, "--drop-after"},
      {{"serve", "ftp", root, "--port", "-1"}, "--port"},
      {{"serve", "game", "--heartbeat", "-1"}, "--heartbeat"},
      {{"serve", "game", "--port", "70000"}, "--port"},
      {{"pack", "--assets", root}, "--groups is required"},
  };
  for (const auto& c : cases) {
    std::string line = "corvid";
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const RunResult result = RunCorvid(c.args);
    EXPECT_EQ(result.exitCode, 2);
    ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(CommandLine, HelpExitsWithZero) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"serve", "update", "--help"}}) {
    const RunResult result = RunCorvid(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage: corvid"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace corvid::test
