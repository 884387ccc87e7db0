/*
 * Runs the corvid binary with wrong command lines and with --help, and checks the exit code and
 * the text it prints. The tests walk tables of argument lists and start one process per row
 * through RunCorvid, most of them under a trace that shows the command. A wrong line must give
 * exit code 2, a single stderr line and an empty stdout; help must give 0 and put its text on
 * stdout. The first table looks for a part of the message, the second compares all of it, and the
 * help table compares the starts of lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/integration/CorvidProcess.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// Serves the failure traces only: the arguments are joined with spaces and not quoted, while the
// process gets the list itself. An empty list gives just "corvid".
std::string CommandText(const std::vector<std::string>& args) {
  std::string line = "corvid";
  for (const auto& a : args) line += " " + a;
  return line;
}

// A wrong command line ends with exit code 2 and one line on standard error naming what is wrong; a
// missing or misspelt command names the commands there are.
TEST(CommandLine, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  TempDir dir;
  // A folder that exists, so that a row fails for the fault it is about and not for a missing
  // path.
  const std::string root = dir.path().string();
  // The error is searched for, so a row may give a whole message or just the option's name. Some
  // numbers lie one step past a limit: 65536 is one above the highest port, and
  // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit number holds.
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
    SCOPED_TRACE(CommandText(c.args));
    const RunResult result = RunCorvid(c.args);
    EXPECT_EQ(result.exitCode, 2);
    // This check is fatal and ends the whole test, so the rows after a bad one do not run; after a
    // failed EXPECT the loop goes on.
    ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// Each kind of check on a value, and each rule between options, gives its own whole line. The servers get a
// folder or rule file that is not there, so a line that were let through ends at once instead of serving.
TEST(CommandLine, ChecksAndRulesBetweenOptionsGiveTheirExactLine) {
  TempDir dir;
  const std::string root = dir.path().string();
  // An existing file serves two rows: --scripts must tell a file from a missing directory, and
  // pack gets a --groups file that is there, so that the absent --out is its only fault.
  const std::string file = (dir.path() / "a.txt").string();
  const std::string missing = (dir.path() / "missing").string();
  WriteFile(file, "a");
  // Each error is the whole line but for the ending that the loop adds. A refused value comes back
  // as it was typed, while the limits have their own format: 2e6 is "not in range 0.000000 to
  // 1000000.000000". The rows with paths are put together at run time because the folder differs
  // from run to run.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"run", "--content", root, "--frames", "1.5"},
       "corvid run: --frames: expected a whole number of frames above 0, not 1.5"},
      {{"run", "--content", root, "--seconds", "inf"},
       "corvid run: --seconds: expected a number of seconds above 0, not inf"},
      {{"run", "--content", root, "--frames", "5", "--seconds", "3"}, "corvid run: --frames excludes --seconds"},
      {{"run", "--content", root, "--clock", "fast"}, "corvid run: --clock: fast not in {real,virtual}"},
      {{"run", "--content", root, "--hold-limit", "2e6"},
       "corvid run: --hold-limit: Value 2e6 not in range 0.000000 to 1000000.000000"},
      {{"run", "--content", root, "--fps", "1001"}, "corvid run: --fps: Value 1001 not in range 1 to 1000"},
      {{"run", "--content", root, "--scripts", missing}, "corvid run: --scripts: Directory does not exist: " + missing},
      {{"run", "--content", root, "--scripts", file}, "corvid run: --scripts: Directory is actually a file: " + file},
      {{"run", "--content", root, "--content", root}, "corvid run: --content: At Most 1 required but received 2"},
      {{"demo", "--clock", "fast"}, "corvid demo: --clock: fast not in {real,virtual}"},
      {{"serve", "update", missing, "--root", missing}, "corvid serve update: DIR excludes --root"},
      {{"serve", "update", missing, "--throttle", "-1"},
       "corvid serve update: --throttle: expected a whole number of bytes from 0 to 18446744073709551615, not -1"},
      {{"serve", "ftp", missing, "--password", "p"}, "corvid serve ftp: --password requires --user"},
      {{"serve", "game", "--rules", missing, "--heartbeat", "90000"},
       "corvid serve game: --heartbeat: Value 90000 not in range 0.000000 to 86400.000000"},
      {{"pack", "--assets", root, "--groups", file}, "corvid pack: --out is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CommandText(c.args));
    const RunResult result = RunCorvid(c.args);
    EXPECT_EQ(result.exitCode, 2);
    // The common ending is added here once. Comparing the whole of stderr, newline included, also
    // proves that there is just one line, so no count is needed.
    EXPECT_EQ(result.err, c.error + " (--help tells more)\n");
    EXPECT_EQ(result.out, "");
  }
}

// The help shows each option's type, its checks and its rules: what a user reads before a wrong line.
TEST(CommandLine, HelpShowsTypesChecksAndRules) {
  // A space at the end of an entry closes its last word: "--log-frames " does not match a longer
  // option name. Entries without one leave the rest of the line open.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each the start of a line of the help, after its indent
  } cases[] = {
      {{"run", "--help"},
       {"--content TEXT REQUIRED ", "--frames INT:frames>0 Excludes: --seconds",
        "--seconds FLOAT:seconds>0 Excludes: --frames", "--clock TEXT:{real,virtual} ",
        "--hold-limit FLOAT:seconds>0:FLOAT in [0 - 1e+06]", "--fps INT:INT in [1 - 1000] ", "--set TEXT ... ",
        "--log-frames ", "--scripts TEXT:DIR "}},
      {{"serve", "update", "--help"},
       {"DIR TEXT Excludes: --root ", "--root TEXT Excludes: DIR ", "--throttle BYTES_PER_SECOND:BYTES",
        "--fail PATH[=STATUS] ... ", "--drop-after [PATH=]BYTES ..."}},
      {{"serve", "ftp", "--help"}, {"--password TEXT Needs: --user", "--drop-after BYTES:BYTES "}},
      {{"serve", "game", "--help"}, {"--heartbeat FLOAT:FLOAT in [0 - 86400]"}},
      {{"pack", "--help"}, {"--assets TEXT REQUIRED ", "--platform TEXT "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CommandText(c.args));
    const RunResult result = RunCorvid(c.args);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines = result.OutLines();
    // Dropping the indent lets the entries begin at the option's name. On an empty or blank line
    // the search gives npos, so erase clears the line, and an empty line matches no entry.
    for (std::string& line : lines) line.erase(0, line.find_first_not_of(' '));
    for (const std::string& start : c.lines) {
      // Only the start of a line counts. A search through the whole text would also find an option
      // where another one merely mentions it, as in "Excludes: --seconds".
      const bool found =
          std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
      EXPECT_TRUE(found) << start << "\n" << result.out;
    }
  }
}

// Asks at two depths, the program itself and a command inside serve; both must print a usage line
// that begins with the program's name.
TEST(CommandLine, HelpExitsWithZero) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"serve", "update", "--help"}}) {
    const RunResult result = RunCorvid(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage: corvid"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace corvid::test
