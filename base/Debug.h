#pragma once
#include <atomic>
#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace kiln {
class Object;
}

enum class LogType { Log = 0, Error = 1, Warn = 2, Exception = 3 };

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

// The shell's logging front: prefixes every message and forwards it to the engine's log output; can also
// append every line to a daily debug file. Safe to call from any thread.
class Debug {
 public:
  static std::atomic<bool> EnableLog;
  static std::atomic<bool> EnableTime;
  static std::atomic<bool> EnableSave;
  static std::atomic<bool> EnableStack;

  template <class T>
  static void Log(const T& message, const kiln::Object* context = nullptr) {
    Log(LogType::Log, TextOf(message), context);
  }
  template <class T>
  static void LogWarning(const T& message, const kiln::Object* context = nullptr) {
    Log(LogType::Warn, TextOf(message), context);
  }
  template <class T>
  static void LogError(const T& message, const kiln::Object* context = nullptr) {
    Log(LogType::Error, TextOf(message), context);
  }
  template <class... A>
  static void LogFormat(std::string_view format, const A&... args) {
    Log(LogType::Log, Format(format, {TextOf(args)...}), nullptr);
  }
  template <class... A>
  static void LogWarningFormat(std::string_view format, const A&... args) {
    Log(LogType::Warn, Format(format, {TextOf(args)...}), nullptr);
  }
  template <class... A>
  static void LogErrorFormat(std::string_view format, const A&... args) {
    Log(LogType::Error, Format(format, {TextOf(args)...}), nullptr);
  }
  // The message immediately followed by its stack trace.
  static void LogException(std::string_view message, std::string_view stackTrace, const kiln::Object* context = nullptr);
  // Script errors carry their traceback; other exceptions have none.
  static void LogException(const std::exception& exception, const kiln::Object* context = nullptr);

  static void Log(LogType type, std::string_view message, const kiln::Object* context);
  static std::string GetLogText(LogType type, std::string_view message);
  static void LogToFile(std::string_view message, bool enableStack);
  static void DrawLine(const kiln::Vector3& start, const kiln::Vector3& end, const Color& color);

  // Composite formatting with numbered placeholders: "{0}", "{1}"; "{{" and "}}" are literal braces.
  static std::string Format(std::string_view format, const std::vector<std::string>& args);

  // The text form of a logged value.
  static std::string TextOf(std::string_view s) { return std::string(s); }
  static std::string TextOf(const char* s) { return s ? s : ""; }
  static std::string TextOf(const std::string& s) { return s; }
  static std::string TextOf(bool b) { return b ? "True" : "False"; }
  static std::string TextOf(char c) { return std::string(1, c); }
  template <std::integral T>
  static std::string TextOf(T n) {
    return std::to_string(n);
  }
  static std::string TextOf(double d);
  static std::string TextOf(float f) { return TextOf(static_cast<double>(f)); }
  static std::string TextOf(std::nullptr_t) { return {}; }
};
