/*
 * Checks the log manager from the first file it opens to the lines a killed process leaves behind:
 * file names, batched writing, uploads and recovery at the next start. The main fixture puts an
 * engine on a temporary data folder; lines enter through kiln::LogOutput or Debug, and the tests
 * read back the log files, the files a local update server received and the captured log. Uploads
 * are answered while frames run, so tests that wait for one keep running the engine before they
 * look.
 */
#include "services/LogManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "base/Debug.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/LogOutput.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSocket.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using kiln::LogLevel;

// Empty text gives no lines, and a last line counts with or without its line break, so this cannot
// tell whether the final line was ended.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two engines given the same folder share its log files, which the kill test uses to play a run
// and the run after it.
kiln::EngineOptions InData(const fs::path& data) {
  kiln::EngineOptions options = VirtualClock();
  options.persistentData = data;
  return options;
}

// An engine whose persistent data is a fresh folder, with the log manager made and, on demand, an update
// server for uploads on a free port.
class LogManagerTest : public ::testing::Test {
 protected:
  // Registers the shell, makes the engine and only then fetches the manager. The tests below that
  // build their own engine keep this order.
  LogManagerTest() {
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(InData(data.path()));
    manager = LogManager::Instance();
  }
  // An assertion that fails in here ends only this helper, not the test that called it. The
  // address is built after Start, because the free port is not known before.
  void StartServer() {
    Corvid::Tools::UpdateServerOptions options;
    options.logDir = data / "received";
    std::string error;
    fs::create_directories(data / "served");
    ASSERT_TRUE(server.Start(data / "served", options, error)) << error;
    LogManager::LOG_URL = "http://127.0.0.1:" + std::to_string(server.port());
  }
  size_t Received() { return FilesIn(data / "received").size(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  // Runs frames until the uploads started so far have been answered and logged.
  void FinishUploads() {
    // Compares the answers in the log, good or bad, with the requests the server has counted. Just
    // after an upload is started both can still be 0, so the comparison alone would already be
    // true; the clock holds then have to keep the wait going.
    ASSERT_TRUE(WaitFor([&] {
      engine->RunFrame();
      return log.Count("日志上传返回") + log.Count("UpLoadLog error") >= server.Stats("/WS/LogInterface.ashx").requests &&
             engine->clockHolds() == 0;
    }));
    // Leaves room for whatever follows an answer in the next frames before the test looks.
    Frames(2);
  }
  std::string CurrentFileText() { return ReadBytes(manager->logFilePath); }

  // The order matters for the end of a test: the engine is destroyed first, while the server, the
  // folder and the log capture still exist. The manager pointer is only borrowed.
  LogCapture log;
  TempDir data;
  Corvid::Tools::UpdateServer server;
  std::unique_ptr<kiln::Engine> engine;
  LogManager* manager = nullptr;
};

TEST_F(LogManagerTest, OpensOneFileNamedByTheTimeUnderLogs) {
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->LogDirPath, (data.path() / "Logs").string() + "/");
  const std::string name = fs::path(manager->logFilePath).filename().string();
  // An example is "2024-03-01 09-05-07.log". The time is written with dashes, and the upload tests
  // below create older files with names of this form.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.log)"))) << name;
  EXPECT_TRUE(fs::exists(manager->logFilePath));
  EXPECT_TRUE(log.Contains("日志系统初始化"));
}

// One row logs a message for each level, in order, and then expects this many lines on disk and
// this many still held in memory.
struct BatchCase {
  const char* name;
  std::vector<LogLevel> levels;
  size_t linesInFile;
  size_t waiting;
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class LogManagerBatch : public LogManagerTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(LogManagerBatch, WritesOnTheFifthLineOrAtOnceForAnError) {
  const BatchCase& c = GetParam();
  for (size_t i = 0; i < c.levels.size(); ++i)
    kiln::LogOutput::Instance().Log(c.levels[i], "message " + std::to_string(i), "at frame.lua:12");
  // The file is read while the manager still has it open, so lines count only once they have
  // really been written out.
  const auto lines = Lines(CurrentFileText());
  ASSERT_EQ(lines.size(), c.linesInFile) << CurrentFileText();
  EXPECT_EQ(manager->waitingLines(), c.waiting);
  for (const auto& line : lines) {
    // A line starts with the time it was written, followed either by the message with its own time
    // and level in brackets or by the FindError line that carries an error's stack.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (\[[-\d: ]+\]\[\w+\]message \d|FindError at frame\.lua:12)$)")))
        << line;
  }
  if (!lines.empty()) {
    // Lines that waited must come before the one that set off the writing.
    EXPECT_TRUE(lines.front().ends_with("]message 0"));
  }
}

// An error makes two lines, its message and its FindError line, and does not wait for a fifth. Two
// infos and an error therefore give 2 + 2 = 4 lines in the file and none waiting. Of six infos,
// five are written together and the sixth begins the next batch.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogManagerBatch,
    ::testing::Values(
        BatchCase{"FourStayInMemory", {LogLevel::Info, LogLevel::Warning, LogLevel::Info, LogLevel::Info}, 0, 4},
        BatchCase{"TheFifthWritesFive", std::vector<LogLevel>(5, LogLevel::Info), 5, 0},
        BatchCase{"SixthWaitsAgain", std::vector<LogLevel>(6, LogLevel::Info), 5, 1},
        BatchCase{"AnErrorWritesWithItsFindErrorLine", {LogLevel::Error}, 2, 0},
        BatchCase{"AnErrorTakesTheWaitingLinesAlong", {LogLevel::Info, LogLevel::Info, LogLevel::Error}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogManagerTest, ClosingWritesWhatWaitsAndLinesFromOtherThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) Debug::Log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& thread : threads) thread.join();
  // The path is copied first, so that reading the file does not depend on what the manager keeps
  // after closing.
  const std::string file = manager->logFilePath;
  manager->CloseStream();
  const auto lines = Lines(ReadBytes(file));
  // 4 threads with 250 lines each make 1000.
  ASSERT_EQ(lines.size(), 1000u);
  // The pattern is tied to the end of the line, so a line with another thread's text mixed into
  // its message fails, even if the total is right.
  for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, std::regex(R"(\]thread \d line \d+$)"))) << line;
}

struct GestureCase {
  const char* name;
  int fingers;
  double seconds;
  size_t uploads;
};
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class LogManagerGesture : public LogManagerTest, public ::testing::WithParamInterface<GestureCase> {};

// Plays a touch hold frame by frame, then compares the triggers, the files the server received and
// the files left in the log folder.
TEST_P(LogManagerGesture, FiveFingersHeldOverFiveSecondsUploadTheCurrentFile) {
  const GestureCase& c = GetParam();
  StartServer();
  const std::string first = manager->logFilePath;
  std::vector<kiln::Touch> touches;
  for (int i = 0; i < c.fingers; ++i) touches.push_back({.fingerId = i, .x = 10.0f * i, .y = 20});
  engine->input().SetTouches(touches);
  Frames(static_cast<int>(c.seconds * 4));  // four frames a second
  // The fingers are lifted before the wait, because FinishUploads runs more frames, and those
  // would lengthen the hold.
  engine->input().SetTouches({});
  FinishUploads();
  EXPECT_EQ(log.Count("触发事件 ==> 上传日志"), c.uploads);
  EXPECT_EQ(Received(), c.uploads);
  EXPECT_EQ(log.Count("日志上传成功! 1 / 1"), c.uploads) << log.Dump();
  // Each upload closes the file and begins another; the uploaded one stays.
  EXPECT_EQ(FilesIn(data / "Logs").size(), 1 + c.uploads);
  EXPECT_TRUE(fs::exists(first));
  if (c.uploads > 0) {
    EXPECT_NE(manager->logFilePath, first);
    const std::string stored = ReadBytes(FilesIn(data / "received").front());
    EXPECT_NE(stored.find("上传当前日志"), std::string::npos) << stored;
  }
}

// At four frames a second, 5.0 seconds are 20 frames and only reach the limit, while 5.5 seconds
// are 22 and pass it. The count starts over after an upload, so 11 seconds, 44 frames, give two. A
// fourth finger is not enough however long it stays.
INSTANTIATE_TEST_SUITE_P(Holds, LogManagerGesture,
                         ::testing::Values(GestureCase{"FiveSecondsIsNotEnough", 5, 5.0, 0},
                                           GestureCase{"FiveAndAHalfSecondsUploadOnce", 5, 5.5, 1},
                                           GestureCase{"ElevenSecondsUploadTwice", 5, 11.0, 2},
                                           GestureCase{"FourFingersNever", 4, 11.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogManagerTest, UploadDayLogSendsTheFilesOfThatDayAndCountsAllFiles) {
  StartServer();
  WriteFile(data / "Logs/2024-03-01 09-05-07.log", "the first of March\n");
  WriteFile(data / "Logs/2024-03-02 10-00-00.log", "the second of March\n");
  manager->UploadDayLog("2024-03-01");
  FinishUploads();
  EXPECT_TRUE(log.Contains("上传某天的日志 2024-03-01"));
  ASSERT_EQ(Received(), 1u) << log.Dump();
  EXPECT_EQ(ReadBytes(FilesIn(data / "received").front()), "the first of March\n");
  EXPECT_EQ(log.Count("日志上传返回 true"), 1u);
  // One file was sent out of three in the folder: the two written here and the manager's own. The
  // total is not limited to the chosen day.
  EXPECT_EQ(log.Count("日志上传成功! 1 / 3"), 1u) << log.Dump();
}

TEST_F(LogManagerTest, UploadAllLogSendsEveryFileBeforeTheNewOne) {
  StartServer();
  WriteFile(data / "Logs/2024-03-01 09-05-07.log", "a\n");
  WriteFile(data / "Logs/2024-03-02 10-00-00.log", "b\n");
  manager->UploadAllLog();
  FinishUploads();
  // The two files written here and the one that was current when the call came. The file begun
  // afterwards is not among them.
  EXPECT_EQ(Received(), 3u);
  EXPECT_EQ(log.Count("日志上传成功! 3 / 3"), 1u) << log.Dump();
}

TEST_F(LogManagerTest, AnUploadArrivesByteForByte) {
  StartServer();
  std::string bytes;
  // Every byte value 64 times, 16384 bytes in all, including zero bytes and line breaks that a
  // text-based upload would cut short or change.
  for (int round = 0; round < 64; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\r\n--boundary\r\n--\r\n";  // what a hand-made form would trip over
  WriteFile(data / "blob.bin", bytes);
  manager->UploadLog((data / "blob.bin").string());
  FinishUploads();
  ASSERT_EQ(Received(), 1u) << log.Dump();
  EXPECT_EQ(ReadBytes(FilesIn(data / "received").front()), bytes);
}

TEST_F(LogManagerTest, AnEmptyAddressSendsNothingButStartsANewFile) {
  StartServer();
  // Cleared after StartServer, which sets it. The server keeps running, so its count of 0 requests
  // really shows that nothing was sent.
  LogManager::LOG_URL.clear();
  Debug::Log("before the upload");
  const std::string first = manager->logFilePath;
  manager->UploadCurLog();
  FinishUploads();
  EXPECT_EQ(server.Stats("/WS/LogInterface.ashx").requests, 0u);
  EXPECT_NE(manager->logFilePath, first);
  EXPECT_TRUE(fs::exists(manager->logFilePath));
  EXPECT_NE(ReadBytes(first).find("before the upload"), std::string::npos) << "closing wrote the waiting lines";
}

TEST_F(LogManagerTest, UploadsAreSkippedWhenSwitchedOffOrTheFileIsMissing) {
  StartServer();
  manager->UploadLog((data / "missing.log").string());
  manager->UploadLog("");
  // The two calls above ran before the switch was touched, so they cover the missing file and the
  // empty path. The next call has a real file, and only the switch holds it back.
  LogManager::IsOpenUploadLog = false;
  manager->UploadCurLog();
  FinishUploads();
  EXPECT_EQ(server.Stats("/WS/LogInterface.ashx").requests, 0u);
}

TEST_F(LogManagerTest, AnUnreachableServerLogsOneClearError) {
  // ListenLoopback fills in the port it got. Closing the socket at once leaves an address where a
  // connection is refused.
  int port = 0;
  ::close(ListenLoopback(port));  // nothing listens there any more
  LogManager::LOG_URL = "http://127.0.0.1:" + std::to_string(port);
  manager->UploadCurLog();
  // Waits for the error line itself, because no server runs here whose request count FinishUploads
  // could compare with.
  ASSERT_TRUE(WaitFor([&] {
    engine->RunFrame();
    return log.Contains("UpLoadLog error =>");
  }));
  // Further frames give a second error line the chance to appear, so that the count of exactly one
  // means something.
  Frames(2);
  EXPECT_EQ(log.Count(LogLevel::Error, "UpLoadLog error =>"), 1u) << log.Dump();
  EXPECT_EQ(log.Count("日志上传成功"), 0u);
}

TEST(LogManagerDirectory, AnUnwritableFolderLogsOneErrorAndLoggingGoesOn) {
  Corvid::RegisterShell();
  LogCapture log;
  TempDir data;
  // A plain file with the folder's name keeps the folder from being created, which works even for
  // a user whom permissions would not stop.
  WriteFile(data / "Logs", "a file where the folder should be");
  {
    // The engine lives in an inner scope, so whatever it logs while closing is counted as well.
    kiln::Engine engine(InData(data.path()));
    LogManager* manager = LogManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Errors are written at once, so a complaint for each failed write would show up twelve times.
    // The two expected ones come from the file opened at the start and the one UploadCurLog
    // begins.
    for (int i = 0; i < 12; ++i) Debug::LogError("still logging " + std::to_string(i));
    manager->UploadCurLog();
    engine.RunFrame();
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "LogManager"), 2u) << "one per file it tried to open\n" << log.Dump();
  EXPECT_EQ(log.Count("still logging"), 12u);
}

// The lines a killed process had logged are in the log file once the next run starts.
struct KillCase {
  const char* name;
  int lines;
  LogLevel level;
  size_t padding = 0;  // bytes before each line's text
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class LogManagerKill : public ::testing::TestWithParam<KillCase> {};

// Plays a crash with two processes: a forked child logs and is killed, then this process starts an
// engine on the same folder and looks for the child's lines.
TEST_P(LogManagerKill, LinesLoggedBeforeASigkillAreKept) {
  const KillCase& c = GetParam();
  Corvid::RegisterShell();
  TempDir data;
  // The pipe tells the parent when the last line has been logged; without it the kill could come
  // too early. ready[0] is the reading end, ready[1] the writing end.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child makes its own engine after the fork and must never return into the test runner,
  // which would run the remaining tests twice. It leaves through _exit with a code, or waits here
  // to be killed.
  if (child == 0) {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    kiln::Engine engine(InData(data.path()));
    if (!LogManager::Instance()) _exit(2);
    for (int i = 0; i < c.lines; ++i)
      kiln::LogOutput::Instance().Log(c.level, std::string(c.padding, 'x') + "kept line " + std::to_string(i), "stack");
    const char done = 1;
    if (write(ready[1], &done, 1) != 1) _exit(3);
    for (;;) pause();
  }
  ::close(ready[1]);
  // The parent has closed its copy of the writing end. If the child exits early, read therefore
  // returns 0 and the assertion fails, where an open copy would leave it waiting forever.
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  // SIGKILL cannot be caught, so no destructor, exit handler or buffer flush runs in the child.
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is gone, so the next engine does not share the folder with a live
  // process. The status then tells a kill from an early _exit.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  LogCapture log;
  kiln::Engine engine(InData(data.path()));
  ASSERT_NE(LogManager::Instance(), nullptr);
  std::string all;
  // Skips the file of the present run: the kept lines have to be in the files the killed run left.
  for (const auto& file : FilesIn(data / "Logs"))
    if (file.string() != LogManager::Instance()->logFilePath) all += ReadBytes(file);
  for (int i = 0; i < c.lines; ++i)
    EXPECT_NE(all.find("kept line " + std::to_string(i) + "\n"), std::string::npos) << "line " << i << " lost:\n" << all;
  // An error counts twice because of its FindError line, so three errors make 6 lines and thirteen
  // warnings make 13. More would mean that lines already written were recovered a second time.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), c.lines * (c.level == LogLevel::Error ? 2 : 1))
      << "nothing doubled:\n" << all;
}

// Thirteen lines are two written batches of five and three still waiting, so both kinds must
// survive together. The last row keeps three lines of over 100000 bytes waiting, too few to be
// written as a batch.
INSTANTIATE_TEST_SUITE_P(Kills, LogManagerKill,
                         ::testing::Values(KillCase{"OneWaitingLine", 1, LogLevel::Info},
                                           KillCase{"FourWaitingLines", 4, LogLevel::Info},
                                           KillCase{"WrittenBatchesAndWaitingLines", 13, LogLevel::Warning},
                                           KillCase{"ErrorsWrittenAtOnce", 3, LogLevel::Error},
                                           KillCase{"LongLinesGrowTheJournal", 3, LogLevel::Info, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogManagerScript, ScriptsReachTheManagerAndItsSwitches) {
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(host.Run("local m = LogManager.Instance return type(m.UploadCurLog) .. type(m.UploadAllLog) .. "
                     "type(m.UploadDayLog) .. type(m.UploadLog) .. type(m.Initlize)"),
            "ok:functionfunctionfunctionfunctionfunction");
  // Reading the switch and setting the address go through the class table, not an instance. The
  // C++ check after it shows that the script wrote the static member itself and not a Lua field of
  // the same name.
  EXPECT_EQ(host.Run("LogManager.LOG_URL = 'http://logs.test' return LogManager.IsOpenWriteLog"), "ok:true");
  EXPECT_EQ(LogManager::LOG_URL, "http://logs.test");
}

}  // namespace
}  // namespace corvid::test
