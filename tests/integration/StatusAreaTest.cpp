#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

namespace corvid::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// A package whose script logs what the buttons do: OK moves the progress on, Quit ends the app.
void WritePackage(const std::filesystem::path& root) {
  std::filesystem::copy(FixturePath("shell-app"), root, std::filesystem::copy_options::recursive);
  WriteFile(root / "Scenes" / "Main.kiln", R"({"name": "Main", "nodes": [
  {"name": "GameManager", "components": [{"type": "Corvid.Main"}]},
  {"name": "Canvas", "children": [
    {"name": "Tip", "components": [{"type": "kiln.ui.Label", "fields": {"text": "Checking for updates"}}]},
    {"name": "Progress", "components": [{"type": "kiln.ui.Slider", "fields": {"value": 0.3}}]},
    {"name": "Hidden", "active": false, "components": [{"type": "kiln.ui.Label", "fields": {"text": "SECRET"}}]},
    {"name": "OK", "components": [{"type": "kiln.ui.Button"}],
     "children": [{"name": "Caption", "components": [{"type": "kiln.ui.Label", "fields": {"text": "OK"}}]}]},
    {"name": "Quit", "components": [{"type": "kiln.ui.Button"}]}]}]})");
  WriteFile(root / "lua" / "Main.lua", R"(
function Main()
  local slider = kiln.Node.Find('Canvas/Progress'):GetComponent('kiln.ui.Slider')
  kiln.Node.Find('Canvas/OK'):GetComponent('kiln.ui.Button'):AddListener(function()
    slider.value = slider.value + 0.25
    Corvid.Util.Log(string.format("fx: clicked OK, progress %.2f", slider.value))
  end)
  kiln.Node.Find('Canvas/Quit'):GetComponent('kiln.ui.Button'):AddListener(function()
    Corvid.Util.Log("fx: quit")
    kiln.Application.Quit()
  end)
end
)");
}

std::vector<std::string> RunArgs(const std::filesystem::path& root, const std::filesystem::path& data,
                                 std::vector<std::string> extra) {
  std::vector<std::string> args = {CorvidBinary(), "run", "--content", root.string(), "--data", data.string()};
  args.insert(args.end(), {"--scripts", (root / "lua").string()});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

struct TerminalRun {
  std::string out;  // the raw output
  int exitCode = -1;  // -1 when the process did not exit normally
  bool modesRestored = false;  // the terminal is back in line mode with echo
};

struct TerminalOptions {
  // After every read, sees all the output so far and returns what to type next.
  std::function<std::string(const std::string&)> reply = [](const std::string&) { return std::string(); };
  // After every read, the signal to send the process now (0: none).
  std::function<int(const std::string&)> signal = [](const std::string&) { return 0; };
  // Standard input is a terminal whose input has ended (its other side hung up) instead of the one that
  // shows the output.
  bool inputEnded = false;
};

// Runs the command on a pseudo-terminal (standard input and output). Nothing when the machine has no
// pseudo-terminals.
std::optional<TerminalRun> RunOnTerminal(const std::vector<std::string>& args, const TerminalOptions& options) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  static char term[] = "TERM=xterm";
  char* envp[] = {term, nullptr};
  winsize size{.ws_row = 30, .ws_col = 100};
  int ended = -1, endedSide = -1;
  if (options.inputEnded && openpty(&endedSide, &ended, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
  if (pid == 0) {
    if (ended >= 0) {
      dup2(ended, STDIN_FILENO);
      close(endedSide);
    }
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  if (ended >= 0) {
    close(endedSide);
    close(ended);
  }
  if (pid < 0) return std::nullopt;
  TerminalRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool signalled = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    run.out.append(buffer, static_cast<size_t>(n));
    if (const std::string typed = options.reply(run.out); !typed.empty()) {
      EXPECT_EQ(write(fd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    if (const int signal = signalled ? 0 : options.signal(run.out); signal != 0) {
      signalled = true;
      kill(pid, signal);
    }
  }
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Both sides of a pseudo-terminal share one set of modes.
  termios modes{};
  if (tcgetattr(fd, &modes) == 0) run.modesRestored = (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  close(fd);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What stays on a terminal after the output: carriage return, line feed, cursor up and clear to the end of
// the screen are obeyed, the rest overwrites in place.
std::vector<std::string> Screen(const std::string& out) {
  std::vector<std::string> lines(1);
  size_t row = 0, col = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && !(out[end] >= '@' && out[end] <= '~')) ++end;
      const std::string param = out.substr(i + 2, end - i - 2);
      if (end < out.size() && out[end] == 'A') {
        row -= std::min(row, static_cast<size_t>(param.empty() ? 1 : std::stoul(param)));
      } else if (end < out.size() && out[end] == 'J') {
        lines[row].resize(std::min(col, lines[row].size()));
        lines.resize(row + 1);
      } else {
        ADD_FAILURE() << "unexpected escape sequence " << param << out[end];
      }
      i = end;
    } else {
      if (lines[row].size() <= col) lines[row].resize(col + 1, ' ');
      lines[row][col++] = c;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The area shows the widgets while the log scrolls above it, a number key clicks, and once the app has
// quit the terminal holds the log lines alone, none of them cut into.
TEST(StatusAreaTerminal, ShowsWidgetsTakesNumberKeysAndLeavesTheLogWhole) {
  TempDir dir;
  WritePackage(dir / "app");
  int clicks = 0;
  bool quitTyped = false;
  const std::optional<TerminalRun> run =
      RunOnTerminal(RunArgs(dir / "app", dir / "data", {"--fps", "30", "--seconds", "30"}),
                    {.reply = [&](const std::string& so) -> std::string {
                      // The scripts add the listeners a few frames in.
                      if (clicks == 0 && so.find("fx: HandlerTDStart") != std::string::npos &&
                          so.find("[1] OK  [2] Quit", so.find("fx: HandlerTDStart")) != std::string::npos)
                        return ++clicks, "1";
                      if (clicks == 1 && so.find("progress 0.55") != std::string::npos &&
                          so.find("[######----] 55%") != std::string::npos)
                        return ++clicks, "1";
                      if (clicks == 2 && !quitTyped && so.find("progress 0.80") != std::string::npos)
                        return quitTyped = true, "2";
                      return {};
                    }});
  if (!run) GTEST_SKIP() << "no pseudo-terminal";
  const std::string& out = run->out;
  EXPECT_EQ(run->exitCode, 0) << out;
  EXPECT_TRUE(run->modesRestored);
  EXPECT_TRUE(quitTyped) << out;
  EXPECT_THAT(out, HasSubstr("Progress [###-------] 30%"));
  EXPECT_THAT(out, HasSubstr("Checking for updates"));
  EXPECT_THAT(out, Not(HasSubstr("SECRET")));
  EXPECT_THAT(out, HasSubstr("Ctrl-C quits"));
  EXPECT_THAT(out, testing::ContainsRegex("Main · frame [0-9]+ · [0-9]+ fps · hall - · zone - · friend -"));

  const auto screen = Screen(out);
  std::vector<std::string> fx;
  for (const auto& line : screen) {
    EXPECT_THAT(line, Not(HasSubstr("press 1-2"))) << "the area is gone at the end";
    EXPECT_THAT(line, Not(HasSubstr(" fps · ")));
    EXPECT_THAT(line, Not(HasSubstr("[1] OK")));
    if (line.find("fx: ") != std::string::npos) fx.push_back(line.substr(line.find("fx: ")));
  }
  EXPECT_THAT(fx, testing::ElementsAre("fx: Logic/HallManager", "fx: Logic/NetZServer", "fx: Logic/NetGServer",
                                       "fx: Logic/NetFServer", "fx: OnInitOK", "fx: HandlerTDStart",
                                       "fx: clicked OK, progress 0.55", "fx: clicked OK, progress 0.80", "fx: quit"))
      << out;
  for (const auto& line : screen) EXPECT_THAT(line, testing::StartsWith("[")) << "every line is a whole log line";
}

// A termination request, a hang-up and Ctrl-C all quit the ordinary way: the app's teardown runs, the area
// is gone and the terminal is back in line mode with echo.
TEST(StatusAreaTerminal, QuitSignalsClearTheAreaAndRestoreTheTerminal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    WritePackage(dir / "app");
    const std::optional<TerminalRun> run =
        RunOnTerminal(RunArgs(dir / "app", dir / "data", {"--fps", "30", "--seconds", "30"}),
                      {.signal = [&](const std::string& so) {
                        const size_t started = so.find("fx: HandlerTDStart");
                        return started != std::string::npos && so.find("[1] OK", started) != std::string::npos
                                   ? signal
                                   : 0;
                      }});
    if (!run) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(run->exitCode, 0) << run->out;
    EXPECT_TRUE(run->modesRestored);
    EXPECT_THAT(run->out, HasSubstr("~GameManager was destroyed")) << "the teardown ran";
    const auto screen = Screen(run->out);
    ASSERT_FALSE(screen.empty());
    for (const auto& line : screen) {
      EXPECT_THAT(line, Not(HasSubstr("[1] OK"))) << "the area is gone at the end";
      EXPECT_THAT(line, testing::StartsWith("[")) << "every line is a whole log line";
    }
  }
}

// On a terminal that will never type (its input ended: the end-of-file key, as a terminal program sends
// when its own input ends, or a terminal that hung up), the demo answers its download question itself as
// it does without a terminal, and reaches the hall.
TEST(StatusAreaTerminal, DemoAnswersItselfWhenTheTerminalInputHasEnded) {
  for (const bool hungUp : {false, true}) {
    SCOPED_TRACE(hungUp ? "hung up" : "end-of-file key");
    TempDir data;
    bool typed = false;
    const std::optional<TerminalRun> run =
        RunOnTerminal({CorvidBinary(), "demo", "--data", data.path().string()},
                      {.reply = [&](const std::string& so) {
                         const bool asked = so.find("count files has being updated.") != std::string::npos;
                         return hungUp || !asked || std::exchange(typed, true) ? "" : "\x04";
                       },
                       .inputEnded = hungUp});
    if (!run) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(run->exitCode, 0) << run->out;
    EXPECT_THAT(run->out, HasSubstr("demo: answering yes to"));
    EXPECT_THAT(run->out, HasSubstr("demo: done, quitting"));
    EXPECT_TRUE(run->modesRestored);
  }
}

// Not a terminal: plain lines only, and the digits of a replay press nothing.
TEST(StatusAreaTerminal, PlainOutputWhenNotATerminal) {
  TempDir dir;
  WritePackage(dir / "app");
  WriteFile(dir / "input.jsonl",
            "{\"frame\": 20, \"key\": \"Alpha1\", \"down\": true}\n"
            "{\"frame\": 25, \"click\": \"Canvas/OK\"}\n");
  std::string command;
  for (const auto& a : RunArgs(dir / "app", dir / "data",
                               {"--clock", "virtual", "--frames", "40", "--input", (dir / "input.jsonl").string()}))
    command += "'" + a + "' ";
  FILE* pipe = popen((command + "</dev/null 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_THAT(out, Not(HasSubstr("\x1b")));
  EXPECT_THAT(out, Not(HasSubstr("[1] OK")));
  size_t clicks = 0;
  for (size_t at = 0; (at = out.find("fx: clicked OK", at)) != std::string::npos; ++at) ++clicks;
  EXPECT_EQ(clicks, 1u) << out;
}

}  // namespace
}  // namespace corvid::test
