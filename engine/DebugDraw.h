#pragma once
#include <mutex>
#include <utility>
#include <vector>

#include "engine/Math.h"

namespace kiln {

// Debug lines for a renderer to draw over the frame; headless runs keep the last frame's lines.
class DebugDraw {
 public:
  struct Line {
    Vector3 start, end;
    float r, g, b, a;
  };
  static void AddLine(const Line& line) {
    std::lock_guard lock(Mutex());
    Lines().push_back(line);
  }
  static std::vector<Line> TakeLines() {
    std::lock_guard lock(Mutex());
    return std::exchange(Lines(), {});
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Line>& Lines() {
    static std::vector<Line> lines;
    return lines;
  }
};

}  // namespace kiln
