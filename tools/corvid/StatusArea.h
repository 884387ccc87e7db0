#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/LogOutput.h"
#include "engine/ui/WidgetSnapshot.h"
#include "tools/corvid/StatusLine.h"

namespace kiln {
class Engine;
}

namespace Corvid::Tools {

// The shown widgets of the running app and a line about it (scene, frame rate, connections, downloads),
// drawn as a few lines at the bottom of the terminal while the log scrolls above them. The engine's console
// sink is replaced by one that erases the area, prints the line and draws the area again, so that no log
// line is ever cut into.
class StatusArea {
 public:
  // Null unless standard output is a terminal that understands cursor movement.
  static std::unique_ptr<StatusArea> ForStdout();
  ~StatusArea();
  StatusArea(const StatusArea&) = delete;
  StatusArea& operator=(const StatusArea&) = delete;

  // Once a frame, on the frame thread. With takeKeys, the number keys of this frame click the buttons
  // numbered on screen; the area is redrawn when it changed, at most about ten times a second.
  void Frame(kiln::Engine& engine, bool takeKeys);
  // Erases the area for good; later log lines are plain.
  void Finish();

 private:
  StatusArea();
  void Print(const kiln::LogMessage& message);
  void Replace(std::vector<std::string> lines);
  void AppendErase(std::string& out) const;
  void AppendDraw(std::string& out) const;
  void Write(const std::string& bytes) const;

  kiln::LogOutput::ListenerId m_listener = 0;
  // Guards what is on screen: log lines arrive on any thread.
  std::mutex m_mutex;
  std::vector<std::string> m_drawn;
  bool m_finished = false;
  // Frame thread only: what the number keys refer to is what was last drawn.
  kiln::ui::WidgetSnapshot m_snapshot;
  StatusLine m_statusLine;
  std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace Corvid::Tools
