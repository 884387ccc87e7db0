/*
 * Passes each message through an optional formatter, then an optional prefix, then to the
 * listeners and finally to standard output. The settings are shared between threads under one
 * mutex, but callbacks run after it is released, on snapshots held by shared pointers. Setters
 * therefore replace an object and never alter one that a running call may hold.
 */
#include "engine/LogOutput.h"

#include <cstdio>

namespace kiln {

namespace {
// Separate from m_mutex, so slow console output does not block threads that change settings or
// call listeners.
std::mutex g_consoleMutex;

// One physical line per message: line breaks inside a message are written as "\n".
void AppendEscaped(std::string& line, std::string_view text) {
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
}
}  // namespace

LogOutput::LogOutput() : m_listeners(std::make_shared<const std::vector<Entry>>()) {}

LogOutput& LogOutput::Instance() {
  static LogOutput instance;
  return instance;
}

void LogOutput::Log(LogLevel level, std::string_view text, std::string_view stack, const Object* context) {
  std::shared_ptr<const Formatter> formatter;
  {
    std::lock_guard lock(m_mutex);
    // The shared pointer keeps the formatter alive if another thread replaces it during the call.
    formatter = m_formatter;
  }
  if (!formatter) return LogFormatted(level, text, stack, context);
  const std::string formatted = (*formatter)(level, text);
  LogFormatted(level, formatted, stack, context);
}

void LogOutput::SetFormatter(Formatter formatter) {
  std::lock_guard lock(m_mutex);
  m_formatter = formatter ? std::make_shared<const Formatter>(std::move(formatter)) : nullptr;
}

void LogOutput::LogFormatted(LogLevel level, std::string_view text, std::string_view stack, const Object* context) {
  std::shared_ptr<const std::vector<Entry>> listeners;
  std::shared_ptr<const std::function<std::string()>> prefix;
  bool console;
  {
    std::lock_guard lock(m_mutex);
    listeners = m_listeners;
    console = m_console;
    prefix = m_prefix;
  }
  std::string prefixed;
  if (prefix) {
    prefixed = (*prefix)();
    if (!prefixed.empty()) {
      prefixed += text;
      // text now views prefixed, which therefore has to live until the console line is built.
      text = prefixed;
    }
  }
  const LogMessage message{level, text, stack, context};
  // No lock is held here, so a listener may itself log or change the listeners. One removed
  // meanwhile can still receive this message, since the snapshot contains it.
  for (const auto& entry : *listeners) entry.listener(message);
  if (!console) return;
  std::string line;
  AppendConsoleLine(line, text, stack);
  std::lock_guard lock(g_consoleMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void LogOutput::AppendConsoleLine(std::string& out, std::string_view text, std::string_view stack) {
  out.reserve(out.size() + text.size() + stack.size() + 8);
  AppendEscaped(out, text);
  if (!stack.empty()) {
    // Text "a" with stack "b" comes out as a\nb on one physical line, the break written as a
    // backslash and an n.
    out += "\\n";
    AppendEscaped(out, stack);
  }
  out += '\n';
}

LogOutput::ListenerId LogOutput::AddListener(Listener listener) {
  std::lock_guard lock(m_mutex);
  // Copies the list, because a message being delivered may still be iterating over the old one.
  auto next = std::make_shared<std::vector<Entry>>(*m_listeners);
  next->push_back({m_nextId, std::move(listener)});
  m_listeners = std::move(next);
  return m_nextId++;
}

void LogOutput::RemoveListener(ListenerId id) {
  std::lock_guard lock(m_mutex);
  auto next = std::make_shared<std::vector<Entry>>(*m_listeners);
  std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
  m_listeners = std::move(next);
}

void LogOutput::SetPrefix(std::function<std::string()> prefix) {
  std::lock_guard lock(m_mutex);
  // An empty function is stored as null, which LogFormatted tests before calling.
  m_prefix = prefix ? std::make_shared<const std::function<std::string()>>(std::move(prefix)) : nullptr;
}

void LogOutput::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(m_mutex);
  m_console = enabled;
}

}  // namespace kiln
