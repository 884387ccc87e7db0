#pragma once
#include <memory>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Singleton.h"
#include "engine/LogOutput.h"
#include "engine/Task.h"
#include "services/LogJournal.h"

struct lua_State;

// Writes everything that reaches the engine's log output into one file per run (and per upload) under the
// persistent data directory's "Logs" folder, and uploads log files to the log server: on a script's call, or
// when the player holds five fingers on the screen for more than five seconds.
class LogManager : public Corvid::Singleton<LogManager> {
 public:
  // Set by the game configuration once the instance exists, so the first file opens with the defaults.
  static std::string LOG_URL;
  static bool IsOpenWriteLog;
  static bool IsOpenUploadLog;

  std::string LogDirPath;
  std::string logFilePath;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void Initlize();
  void UploadCurLog();
  void UploadAllLog();
  void UploadDayLog(const std::string& days);
  void UploadLog(const std::string& filePath);

  void OpenStream();
  void CloseStream();
  void WriteFile();
  // The engine log listener: any thread.
  void LogCallBack(std::string_view msg, std::string_view stackTrace, kiln::LogLevel type);
  kiln::Task UpLoadLog(std::string logByte);

  // Lines waiting to be written, for tests and the benchmark.
  size_t waitingLines();
  // Where the waiting lines are kept for the next run should this one be killed.
  std::string journalPath() const;

  // Shared with the log listener, which may still be running on another thread when the component goes.
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> logList;
    int fd = -1;
    uint64_t written = 0;
    Corvid::LogJournal journal;
    // The local time of the last line, formatted once a second.
    std::time_t stampSecond = -1;
    std::string stamp;
  };

 private:
  void RemoveListener();
  std::vector<std::string> LogFiles() const;
  // A batch of every file in the folder; the ones whose path holds part ("" for all) are uploaded, between
  // the current file's close and a new file's start.
  void UploadFilesWith(const std::string& part);

  std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
  int m_listener = 0;
  int mCurCal = 0;
  int mUploadCount = 0;
  bool isBeginTouch = false;
  double mBeginTouchTime = 0;
};

namespace Corvid {
void BindLogManagerClass(lua_State* L);
}  // namespace Corvid
