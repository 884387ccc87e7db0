/*
 * Turns log calls into labelled lines for the engine's log output and, while EnableSave is set,
 * appends the bare messages to a file. Log composes its text under the shared lock, lets go of it,
 * passes the line on, and then LogToFile takes the lock again for the file. The mutex is not
 * recursive, so helpers that receive a LogState rely on their caller holding it. At engine
 * shutdown the file is closed and the switches are restored.
 */
#include "base/Debug.h"

#include <execinfo.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/ProcessState.h"
#include "base/ScriptError.h"
#include "engine/Application.h"
#include "engine/DebugDraw.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace {

const char* LevelName(LogType type) {
  switch (type) {
    case LogType::Log: return "Log";
    case LogType::Error: return "Error";
    case LogType::Warn: return "Warn";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

// localtime_r fills a local struct, so threads do not share a result. The longest format used here
// yields 19 characters; text that did not fit in the 32 bytes would come back empty.
std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

std::string CurrentStackTrace() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  // backtrace_symbols returns one allocated block, so a single free releases all the strings. If
  // it fails, the pointer is null and the trace stays empty.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  std::string trace;
  // Starting at 1 leaves out this function's own frame.
  for (int i = 1; symbols && i < count; ++i) trace.append("  at ").append(symbols.get()[i]).append("\n");
  return trace;
}

// Composing and writing share one lock so lines from different threads never mix.
struct LogState {
  std::mutex mutex;
  std::string sBuilder;
  std::FILE* logFileWriter = nullptr;
  std::string logFileName;
  std::string logFileDir;
  ~LogState() {
    if (logFileWriter) std::fclose(logFileWriter);
  }
};

// Built on first use, so a static initialiser in another file can log before this file's own
// statics are ready.
LogState& State() {
  static LogState state;
  return state;
}

// Each engine writes its debug file under its own persistent data directory.
void CloseLogFile() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.logFileWriter) std::fclose(state.logFileWriter);
  state.logFileWriter = nullptr;
  // An empty name makes the next LogToFile work out the path again from the engine running then.
  state.logFileName.clear();
  state.logFileDir.clear();
}
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown(CloseLogFile);

// The caller must hold state.mutex, because sBuilder is shared. A Warn message "low" becomes the
// bracketed time followed by "[Warn]low"; with EnableTime off the level label is dropped too and
// only "low" remains.
std::string ComposeLocked(LogState& state, LogType type, std::string_view message) {
  if (!Debug::EnableTime) return std::string(message);
  state.sBuilder.clear();
  state.sBuilder.append("[").append(LocalTime("%Y-%m-%d %H:%M:%S")).append("][").append(LevelName(type)).append("]");
  state.sBuilder.append(message);
  return state.sBuilder;
}

// Every line of the engine's log output takes the front's form, not only those logged through it.
[[maybe_unused]] const bool g_formatterSet = [] {
  kiln::LogOutput::Instance().SetFormatter([](kiln::LogLevel level, std::string_view text) {
    const LogType type = level == kiln::LogLevel::Info      ? LogType::Log
                         : level == kiln::LogLevel::Warning ? LogType::Warn
                                                            : LogType::Error;
    return Debug::GetLogText(type, text);
  });
  return true;
}();

// Called with the state's lock held, so it composes the line itself instead of through the formatter.
void ReportFileFailure(LogState& state, const std::string& what) {
  kiln::LogOutput::Instance().LogFormatted(kiln::LogLevel::Error,
                                           ComposeLocked(state, LogType::Error, what + CurrentStackTrace()));
}

}  // namespace

// Atomic because threads read these switches without taking the log lock.
std::atomic<bool> Debug::EnableLog{true};
std::atomic<bool> Debug::EnableTime{true};
std::atomic<bool> Debug::EnableSave{false};
std::atomic<bool> Debug::EnableStack{true};

namespace {
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    Debug::EnableLog, Debug::EnableTime, Debug::EnableSave, Debug::EnableStack);
}  // namespace

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1". The longest such text fits in the buffer.
std::string Debug::TextOf(double d) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string Debug::GetLogText(LogType type, std::string_view message) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return ComposeLocked(state, type, message);
}

void Debug::Log(LogType type, std::string_view message, const kiln::Object* context) {
  if (EnableLog) {
    const std::string text = GetLogText(type, message);
    // Exception has no engine level of its own and goes out as Error; the text still carries the
    // "Exception" label.
    const auto level = type == LogType::Log    ? kiln::LogLevel::Info
                       : type == LogType::Warn ? kiln::LogLevel::Warning
                                               : kiln::LogLevel::Error;
    // The log lock is already free here, so code reached from the output can log in turn without
    // blocking on it.
    kiln::LogOutput::Instance().LogFormatted(level, text, {}, context);
  }
  // Saving does not depend on EnableLog, and the file receives the message without time or level.
  if (EnableSave) LogToFile(message, EnableStack);
}

void Debug::LogException(std::string_view message, std::string_view stackTrace, const kiln::Object* context) {
  std::string text(message);
  text.append(stackTrace);
  Log(LogType::Exception, text, context);
}

void Debug::LogException(const std::exception& exception, const kiln::Object* context) {
  // A ScriptError keeps its traceback apart from its message, so both are passed on; other
  // exceptions have only what().
  if (const auto* script = dynamic_cast<const Corvid::ScriptError*>(&exception))
    LogException(script->message(), script->traceback(), context);
  else
    LogException(exception.what(), {}, context);
}

void Debug::LogToFile(std::string_view message, bool enableStack) {
  if (!EnableSave) return;
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.logFileWriter) {
    // The name is fixed at the first save and reused until shutdown, so the day in it is the day
    // of that save.
    if (state.logFileName.empty()) {
      kiln::Engine* engine = kiln::Engine::Current();
      const std::string root = engine ? engine->application().persistentDataPath()
                                      : std::filesystem::temp_directory_path().generic_string();
      state.logFileDir = root + "/DebugLog/";
      state.logFileName = root + "/DebugLog/" + LocalTime("%Y%m%d") + ".log";
    }
    // The error_code overload keeps a failed directory creation from throwing; the fopen below
    // then fails and reports it.
    std::error_code ec;
    std::filesystem::create_directories(state.logFileDir, ec);
    state.logFileWriter = std::fopen(state.logFileName.c_str(), "a");
    if (!state.logFileWriter) {
      ReportFileFailure(state, "cannot open " + state.logFileName + ": " + std::strerror(errno) + "\n");
      // The writer stays null, so the next call tries to open the same file again.
      return;
    }
  }
  std::string line(message);
  line += '\n';
  if (enableStack) line += CurrentStackTrace();
  // Flushing after each message hands it to the system at once, so it is not lost in the buffer if
  // the process dies.
  if (std::fwrite(line.data(), 1, line.size(), state.logFileWriter) != line.size() ||
      std::fflush(state.logFileWriter) != 0)
    ReportFileFailure(state, "cannot write " + state.logFileName + ": " + std::strerror(errno) + "\n");
}

void Debug::DrawLine(const kiln::Vector3& start, const kiln::Vector3& end, const Color& color) {
  kiln::DebugDraw::AddLine({start, end, color.r, color.g, color.b, color.a});
}

std::string Debug::Format(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A doubled brace stands for one literal brace, so "{{0}}" gives "{0}" and no argument is
    // inserted.
    if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c == '{') {
      size_t index = 0;
      const auto [p, ec] = std::from_chars(format.data() + i + 1, format.data() + format.size(), index);
      const size_t close = format.find('}', i);
      // With the single argument "7", "hp {0}/{1}" gives "hp 7/{1}": index 1 is out of range, so
      // its brace is copied and the loop carries on with the characters after it. Anything between
      // the number and the closing brace is skipped, so "{0:F2}" also gives "7".
      if (ec == std::errc() && close != std::string_view::npos && index < args.size()) {
        out += args[index];
        i = close;
        continue;
      }
    }
    out += c;
  }
  return out;
}
