#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace kiln {
class Engine;
}

namespace Corvid::Tools {

// The last line of the status area: the running app's scene, frame and frame rate, its server
// connections, and while bundles download, how far the batch has come, its speed and the time left.
class StatusLine {
 public:
  // At each redraw, on the frame thread; rates are measured between calls.
  std::string Update(kiln::Engine& engine);

 private:
  std::chrono::steady_clock::time_point m_last{};
  int64_t m_lastFrame = 0;
  int64_t m_lastBytes = 0;
  double m_fps = 0;
  double m_bytesPerSecond = 0;
};

}  // namespace Corvid::Tools
