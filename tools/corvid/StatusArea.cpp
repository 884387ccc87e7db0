#include "tools/corvid/StatusArea.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace Corvid::Tools {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr size_t kMaxLines = 8;

// Columns one short of the width (a line that fills the last column leaves the cursor in a state terminals
// treat differently), and rows.
std::pair<size_t, size_t> TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2 || size.ws_row < 2) return {79, 24};
  return {static_cast<size_t>(size.ws_col) - 1, size.ws_row};
}
}  // namespace

std::unique_ptr<StatusArea> StatusArea::ForStdout() {
  if (isatty(STDOUT_FILENO) != 1) return nullptr;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::string_view(term) == "dumb") return nullptr;
  return std::unique_ptr<StatusArea>(new StatusArea());
}

StatusArea::StatusArea() {
  auto& output = kiln::LogOutput::Instance();
  m_listener = output.AddListener([this](const kiln::LogMessage& message) { Print(message); });
  output.SetConsoleEnabled(false);
}

StatusArea::~StatusArea() {
  Finish();
  auto& output = kiln::LogOutput::Instance();
  output.SetConsoleEnabled(true);
  output.RemoveListener(m_listener);
}

void StatusArea::Frame(kiln::Engine& engine, bool takeKeys) {
  if (takeKeys) kiln::ui::PressNumberKeys(m_snapshot, engine.input());
  const auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < kRedrawInterval) return;
  m_lastDraw = now;
  m_snapshot = kiln::ui::TakeWidgetSnapshot(engine);
  const auto [columns, rows] = TerminalSize();
  const size_t lines = std::max<size_t>(std::min(kMaxLines, rows / 2), 2);
  std::vector<std::string> area = kiln::ui::RenderWidgetLines(m_snapshot, columns, lines - 1, "Ctrl-C quits");
  area.push_back(kiln::ui::FitColumns(m_statusLine.Update(engine), columns));
  Replace(std::move(area));
}

void StatusArea::Finish() {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;
  m_finished = true;
  std::string out;
  AppendErase(out);
  Write(out);
  m_drawn.clear();
}

void StatusArea::Print(const kiln::LogMessage& message) {
  std::string out;
  std::lock_guard lock(m_mutex);
  AppendErase(out);
  kiln::LogOutput::AppendConsoleLine(out, message.text, message.stack);
  AppendDraw(out);
  Write(out);
}

void StatusArea::Replace(std::vector<std::string> lines) {
  std::lock_guard lock(m_mutex);
  if (m_finished || lines == m_drawn) return;
  std::string out;
  AppendErase(out);
  m_drawn = std::move(lines);
  AppendDraw(out);
  Write(out);
}

// The cursor rests at the end of the area's last line (no line break after it, so a full screen does not
// scroll an empty line in): back to the area's first line, then clear to the end of the screen.
void StatusArea::AppendErase(std::string& out) const {
  if (m_drawn.empty()) return;
  out += '\r';
  if (m_drawn.size() > 1) out += "\x1b[" + std::to_string(m_drawn.size() - 1) + "A";
  out += "\x1b[J";
}

void StatusArea::AppendDraw(std::string& out) const {
  if (m_finished) return;
  for (size_t i = 0; i < m_drawn.size(); ++i) {
    if (i) out += '\n';
    out += m_drawn[i];
  }
}

void StatusArea::Write(const std::string& bytes) const {
  if (bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace Corvid::Tools
