#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

class Object;
enum class LogLevel { Info, Warning, Error };

struct LogMessage {
  LogLevel level;
  std::string_view text;
  std::string_view stack;
  const Object* context;
};

// The engine's log output: listeners get each message on the thread that logged it.
class LogOutput {
 public:
  using Listener = std::function<void(const LogMessage&)>;
  using ListenerId = int;
  using Formatter = std::function<std::string(LogLevel, std::string_view)>;

  LogOutput();
  // The text goes through the formatter, when one is set, before listeners and the console see it.
  void Log(LogLevel level, std::string_view text, std::string_view stack = {}, const Object* context = nullptr);
  // For a log front whose text already has its form.
  void LogFormatted(LogLevel level, std::string_view text, std::string_view stack = {}, const Object* context = nullptr);
  // The shell's log front sets its line form (time, level) here, so the engine's own lines carry it too.
  void SetFormatter(Formatter formatter);
  ListenerId AddListener(Listener listener);
  void RemoveListener(ListenerId id);
  // The default sink: one line per message on standard output.
  void SetConsoleEnabled(bool enabled);
  // Put before the text of every later message, for listeners and the default sink alike; empty: none.
  void SetPrefix(std::function<std::string()> prefix);

  static LogOutput& Instance();
  // The default sink's form of a message: one physical line, breaks inside written as "\n", the stack after
  // the text, a line feed at the end.
  static void AppendConsoleLine(std::string& out, std::string_view text, std::string_view stack);

 private:
  struct Entry {
    ListenerId id;
    Listener listener;
  };
  std::mutex m_mutex;
  // Copy-on-write so a listener may add or remove listeners while being called.
  std::shared_ptr<const std::vector<Entry>> m_listeners;
  std::shared_ptr<const Formatter> m_formatter;
  ListenerId m_nextId = 1;
  bool m_console = true;
  std::shared_ptr<const std::function<std::string()>> m_prefix;
};

}  // namespace kiln
