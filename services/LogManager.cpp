/*
 * Collects log messages as time-stamped lines, writes them to a file in batches and uploads log
 * files on request. Messages reach Collect through the listener that Initlize adds or through
 * LogCallBack; each line goes into the journal and the waiting list, and WriteLines moves the list
 * to the file and then resets the journal. List, file descriptor and journal sit together in Lines
 * under one mutex. Awake has to recover the last run's journal before OpenStream starts a new one
 * at the same path. Uploads close the stream first, so the file is complete, and then open a new
 * one.
 */
#include "services/LogManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"

std::string LogManager::LOG_URL;
bool LogManager::IsOpenWriteLog = true;
bool LogManager::IsOpenUploadLog = true;

namespace {

// The game configuration sets these for each engine.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    LogManager::LOG_URL, LogManager::IsOpenWriteLog, LogManager::IsOpenUploadLog);

namespace fs = std::filesystem;

std::string LocalTime(std::time_t now, const char* format) {
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[40];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

void AddLine(LogManager::Lines& lines, std::string line) {
  line += '\n';
  // The caller holds the mutex. A failed Append is not reported: the line then waits only in the
  // list.
  lines.journal.Append(line);
  lines.logList.push_back(std::move(line));
}

// Writes the waiting lines with one write(2); returns the failure, empty on success. Lines that cannot
// reach a file are dropped rather than gathered without end.
std::string WriteLines(LogManager::Lines& lines) {
  if (lines.logList.empty()) return {};
  if (!LogManager::IsOpenWriteLog || lines.fd < 0) {
    lines.logList.clear();
    return {};
  }
  std::string batch;
  for (const auto& line : lines.logList) batch += line;
  lines.logList.clear();
  const char* data = batch.data();
  size_t left = batch.size();
  while (left > 0) {
    const ssize_t n = ::write(lines.fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // One report: with the writer gone the next batches are dropped quietly.
      const std::string error = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(lines.fd);
      lines.fd = -1;
      lines.journal.Close();
      return error;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Raised only when the whole batch is in the file, so Reset notes its true length. A kill before
  // that leaves the old length in the journal, and Recover cuts the file back to it and writes the
  // batch again.
  lines.written += batch.size();
  lines.journal.Reset(lines.written);
  return {};
}

// Call it with the mutex released: a reported error that reaches the listener enters Collect,
// which takes the same mutex.
void ReportWriteFailure(const std::string& error) {
  if (!error.empty()) Debug::LogError("LogManager WriteFile Exception " + error);
}

// One message as its lines; an error writes at once, as does a fifth waiting line.
void Collect(LogManager::Lines& lines, std::string_view msg, std::string_view stack, kiln::LogLevel type) {
  std::string error;
  {
    std::lock_guard lock(lines.mutex);
    // The formatted time is kept for the rest of its second, so a burst of messages converts it
    // once.
    if (const std::time_t second = std::time(nullptr); second != lines.stampSecond) {
      lines.stampSecond = second;
      lines.stamp = LocalTime(second, "%Y-%m-%d %H:%M:%S");
    }
    const std::string& now = lines.stamp;
    AddLine(lines, now + " " + std::string(msg));
    if (type == kiln::LogLevel::Error) {
      AddLine(lines, now + " FindError " + std::string(stack));
      error = WriteLines(lines);
    }
    // After an error the list is already empty, so this cannot overwrite the result of the write
    // above.
    if (lines.logList.size() > 4) error = WriteLines(lines);
  }
  ReportWriteFailure(error);
}

}  // namespace

std::string LogManager::journalPath() const {
  // Beside the folder, so that uploading every file in it never sends the journal.
  std::string dir = LogDirPath;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // The slashes must go first, or the name would land inside the folder: x/Logs/ gives
  // x/Logs.journal.
  return dir + ".journal";
}

void LogManager::Awake() {
  kiln::Engine* engine = kiln::Engine::Current();
  LogDirPath = (engine ? engine->application().persistentDataPath() : std::string(".")) + "/Logs/";
  // A folder that cannot be made shows as the file that cannot be opened.
  std::error_code ec;
  fs::create_directories(LogDirPath, ec);
  const auto [recovered, bytes] = Corvid::LogJournal::Recover(journalPath());
  if (!recovered.empty())
    Debug::Log("LogManager put " + std::to_string(bytes) + " bytes of the last run back into " + recovered);
  {
    std::lock_guard lock(m_lines->mutex);
    m_lines->logList.clear();
  }
  Initlize();
}

void LogManager::OnDestroy() {
  // The listener goes first, so it brings no new lines once the stream is closed.
  RemoveListener();
  CloseStream();
}

void LogManager::RemoveListener() {
  if (m_listener) kiln::LogOutput::Instance().RemoveListener(m_listener);
  m_listener = 0;
}

void LogManager::Initlize() {
  Debug::Log("日志系统初始化");
  OpenStream();
  // The check on m_listener keeps a second call from adding another listener, which would write
  // each message twice.
  if (IsOpenWriteLog && !m_listener) {
    // The callback holds the Lines pointer and not the manager, so it touches none of the
    // manager's own members.
    m_listener = kiln::LogOutput::Instance().AddListener(
        [lines = m_lines](const kiln::LogMessage& m) { Collect(*lines, m.text, m.stack, m.level); });
  }
}

void LogManager::LogCallBack(std::string_view msg, std::string_view stackTrace, kiln::LogLevel type) {
  Collect(*m_lines, msg, stackTrace, type);
}

void LogManager::OpenStream() {
  std::string error;
  {
    std::lock_guard lock(m_lines->mutex);
    // Two files opened in the same second (an upload starts a new one) must not replace each other.
    const std::string stamp = LocalTime(std::time(nullptr), "%Y-%m-%d %H-%M-%S");
    logFilePath = LogDirPath + stamp + ".log";
    std::error_code ec;
    // The first free name wins: the plain stamp, then the stamp with _2, then _3.
    for (int n = 2; fs::exists(logFilePath, ec); ++n) logFilePath = LogDirPath + stamp + "_" + std::to_string(n) + ".log";
    if (IsOpenWriteLog && m_lines->fd < 0) {
      m_lines->fd = ::open(logFilePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
      // The file starts empty because of O_TRUNC, so the count and the journal's committed length
      // both start at 0.
      m_lines->written = 0;
      if (m_lines->fd < 0) {
        error = "LogManager OpenStream Exception " + logFilePath + ": " + std::strerror(errno);
      } else if (std::string why; !m_lines->journal.Open(journalPath(), logFilePath, 0, why)) {
        // Not fatal: the file is open and lines are still written, but those waiting at a kill are
        // lost.
        error = "LogManager OpenStream: lines wait in memory only, " + why;
      }
    }
  }
  if (!error.empty()) Debug::LogError(error);
}

void LogManager::WriteFile() {
  std::string error;
  {
    std::lock_guard lock(m_lines->mutex);
    error = WriteLines(*m_lines);
  }
  ReportWriteFailure(error);
}

void LogManager::CloseStream() {
  std::string error;
  {
    std::lock_guard lock(m_lines->mutex);
    error = WriteLines(*m_lines);
    // WriteLines may have closed the descriptor after a failure, hence the test for it. The first
    // error is the one reported.
    if (m_lines->fd >= 0 && ::close(m_lines->fd) != 0 && error.empty()) error = std::strerror(errno);
    m_lines->fd = -1;
    // Closing deletes the journal file, so it has to follow the write above.
    m_lines->journal.Close();
  }
  ReportWriteFailure(error);
}

size_t LogManager::waitingLines() {
  std::lock_guard lock(m_lines->mutex);
  return m_lines->logList.size();
}

void LogManager::Update() {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine) return;
  if (engine->input().touchCount() > 4) {
    const double now = engine->time().time();
    if (!isBeginTouch) {
      isBeginTouch = true;
      mBeginTouchTime = now;
    } else if (now - mBeginTouchTime > 5) {
      Debug::Log("触发事件 ==> 上传日志");
      isBeginTouch = false;
      mBeginTouchTime = 0;
      UploadCurLog();
    }
  } else {
    isBeginTouch = false;
    mBeginTouchTime = 0;
  }
}

std::vector<std::string> LogManager::LogFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(LogDirPath, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  // Directory order is unspecified; sorting puts earlier time stamps first.
  std::sort(files.begin(), files.end());
  return files;
}

void LogManager::UploadCurLog() {
  mCurCal = 0;
  mUploadCount = 1;
  Debug::Log("上传当前日志");
  // The path is copied because OpenStream replaces logFilePath.
  const std::string current = logFilePath;
  CloseStream();
  UploadLog(current);
  OpenStream();
}

void LogManager::UploadAllLog() {
  Debug::Log("上传所有日志");
  UploadFilesWith("");
}

void LogManager::UploadDayLog(const std::string& days) {
  Debug::Log("上传某天的日志 " + days);
  UploadFilesWith(days);
}

void LogManager::UploadFilesWith(const std::string& part) {
  CloseStream();
  std::error_code ec;
  if (fs::is_directory(LogDirPath, ec)) {
    const auto files = LogFiles();
    mCurCal = 0;
    mUploadCount = static_cast<int>(files.size());
    for (const auto& file : files)
      if (file.find(part) != std::string::npos) UploadLog(file);
  }
  OpenStream();
}

void LogManager::UploadLog(const std::string& filePath) {
  std::error_code ec;
  if (filePath.empty() || !IsOpenUploadLog || !fs::is_regular_file(filePath, ec)) return;
  std::ifstream in(filePath, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Reading through the buffer iterators leaves the stream's flags alone, so this mainly catches a
  // file that could not be opened.
  if (!in && !in.eof()) {
    Debug::LogError("LogManager UploadLog cannot read " + filePath);
    return;
  }
  StartTask(UpLoadLog(std::move(bytes)));
}

// Takes the bytes by value so that they live in the coroutine, which can outlast the call that
// started it.
kiln::Task LogManager::UpLoadLog(std::string logByte) {
  if (LOG_URL.empty()) co_return;
  std::vector<kiln::WebRequest::FormPart> parts;
  parts.push_back({"platformType", "1", "", ""});
  parts.push_back({"logtext", std::move(logByte), "logtext.dat", "application/octet-stream"});
  const auto request = kiln::WebRequest::PostForm(LOG_URL + "/WS/LogInterface.ashx", std::move(parts));
  co_await *request;
  if (const std::string error = request->error(); !error.empty()) {
    Debug::LogError("UpLoadLog error =>" + error);
    co_return;
  }
  Debug::Log("日志上传返回 " + request->text());
  // A request without an error is not enough: only the exact answer true counts as an uploaded
  // file.
  if (request->text() == "true") {
    ++mCurCal;
    Debug::Log("日志上传成功! " + std::to_string(mCurCal) + " / " + std::to_string(mUploadCount));
  }
}
