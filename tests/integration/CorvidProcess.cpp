/*
 * Starts the corvid binary as a child process and hands its output and exit code to the tests.
 * RunCorvid stays until the run is over and collects stdout and stderr whole, and RunPackage puts
 * the arguments of a package run in front of it. BackgroundCorvid keeps a process going while a
 * test reads its stdout line by line. Both ways start the child through SpawnCorvid and then close
 * the parent's write ends, since a pipe reports its end only when no writer is left.
 */
#include "tests/integration/CorvidProcess.h"
#include "tests/support/TestPaths.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program. Passing it on gives the child the test's
// environment, with any variable the test has set.
extern char** environ;

namespace corvid::test {

namespace {
// A newline at the end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none. Empty lines in between are kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
}  // namespace

std::vector<std::string> RunResult::OutLines() const { return SplitLines(out); }
std::vector<std::string> RunResult::ErrLines() const { return SplitLines(err); }

// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t RunResult::Count(std::string_view text) const {
  size_t n = 0;
  for (const auto& line : OutLines())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

namespace {
// Starts the corvid binary with the arguments, its output where the file actions say; -1 when it cannot start.
pid_t SpawnCorvid(const std::vector<std::string>& args, const posix_spawn_file_actions_t& actions) {
  std::vector<std::string> argv = {CorvidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, so argv must be complete before they are taken
  // and must outlive the spawn. The null marks the end of the list.
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno, so 0 is its only success.
  return posix_spawn(&pid, CorvidBinary(), &actions, nullptr, cargs.data(), environ) == 0 ? pid : -1;
}
}  // namespace

RunResult RunCorvid(const std::vector<std::string>& args) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions are carried out in the child, in the order they are added; the parent's own stdout
  // and stderr stay as they are.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  const pid_t pid = SpawnCorvid(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  // Must come before the reading: while the parent holds a write end, read never reports the end
  // and the loop below would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error(std::string("cannot start ") + CorvidBinary());
  }

  // Both pipes are drained together so a chatty child never blocks on a full pipe.
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // The wait has no time limit, so a caller bounds the run itself, for example with --frames.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN when the writer has gone and nothing is left; the read
      // must still happen, as its 0 is what closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the other stream keeps its place in
        // the array.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Waiting before the pipes are drained could block for good, with the child stuck on a full
  // pipe.
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult RunPackage(const std::filesystem::path& package, const std::filesystem::path& data,
                     const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"run", "--content", package.string(), "--data", data.string(), "--clock", "virtual"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunCorvid(args);
}

BackgroundCorvid::BackgroundCorvid(const std::vector<std::string>& args) {
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  m_pid = SpawnCorvid(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  if (m_pid < 0) {
    // The destructor does not run when a constructor throws, so the read end has to be closed
    // here.
    close(outPipe[0]);
    throw std::runtime_error(std::string("cannot start ") + CorvidBinary());
  }
  m_out = outPipe[0];
}

BackgroundCorvid::~BackgroundCorvid() {
  if (m_pid > 0) Stop(SIGTERM);
  if (m_out >= 0) close(m_out);
}

// The buffer is searched before the deadline and the descriptor are checked, so lines already read
// still come out after either has run out. One read may bring several: of "a\nb\nc" this call
// returns "a", the next "b", and "c" waits for its newline.
std::optional<std::string> BackgroundCorvid::ReadLine(std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
      std::string line = m_buffer.substr(0, nl);
      m_buffer.erase(0, nl + 1);
      return line;
    }
    // Worked out anew each time round from a fixed end, so many small reads share one deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (m_out < 0 || left.count() <= 0) return std::nullopt;
    pollfd fd = {m_out, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the check on the time left decides
    // whether to give up.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(m_out, buffer, sizeof buffer);
    if (n <= 0) {
      close(m_out);
      m_out = -1;
      return std::nullopt;
    }
    m_buffer.append(buffer, static_cast<size_t>(n));
  }
}

// Waits without a limit for the exit. A process that handles the signal and exits by itself gives
// its own code; SIGKILL gives -1.
int BackgroundCorvid::Stop(int signal) {
  if (m_pid <= 0) return -1;
  kill(m_pid, signal);
  int status = 0;
  waitpid(m_pid, &status, 0);
  // Marks the child as reaped: a second Stop returns -1 at once and the destructor sends nothing,
  // as the system may have given the id to another process.
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace corvid::test
