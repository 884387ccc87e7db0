/*
 * Builds the status text from the engine and the download counters. Each Update compares the frame
 * count and downloaded bytes with those stored by the previous call, turns the differences into
 * smoothed rates, and stores the new readings for the next call.
 */
#include "tools/corvid/StatusLine.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "strata/Download.h"
#include "strata/Utility.h"

namespace Corvid::Tools {

namespace {

// Found, never created: the status area must not add a connection the app has not made.
template <class Connection>
std::string ConnectionState(kiln::Engine& engine, const char* name) {
  // A connection that was not found and one that is not connected both show as " -".
  const Connection* connection = engine.FindComponent<Connection>();
  return std::string(name) + (connection && connection->Connected() ? " connected" : " -");
}

// A rate that follows its measurements without jumping with each one.
double Smooth(double previous, double measured) { return previous > 0 ? previous * 0.7 + measured * 0.3 : measured; }

}  // namespace

std::string StatusLine::Update(kiln::Engine& engine) {
  const auto now = std::chrono::steady_clock::now();
  const int64_t frame = engine.time().frameCount();
  const int64_t done = Strata::Download::TotalDownloadedBytes();
  // The first call has nothing to compare with, so both rates stay 0 until the second.
  if (m_last != std::chrono::steady_clock::time_point{}) {
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    if (seconds > 0) {
      // With 60 before and 30 measured, the result is 60 * 0.7 + 30 * 0.3 = 51. A previous rate of
      // 0 takes the measurement whole, so the display does not creep up from zero.
      m_fps = Smooth(m_fps, static_cast<double>(frame - m_lastFrame) / seconds);
      // A byte total lower than the last one counts as no progress rather than a negative speed.
      m_bytesPerSecond = Smooth(m_bytesPerSecond, static_cast<double>(std::max<int64_t>(done - m_lastBytes, 0)) / seconds);
    }
  }
  m_last = now;
  m_lastFrame = frame;
  m_lastBytes = done;

  const kiln::Scene* scene = engine.activeScene();
  std::string line = (scene ? scene->name() : std::string("no scene")) + " · frame " + std::to_string(frame) + " · " +
                     std::to_string(static_cast<int>(std::lround(m_fps))) + " fps · " +
                     ConnectionState<NetGServer>(engine, "hall") + " · " + ConnectionState<NetZServer>(engine, "zone") +
                     " · " + ConnectionState<NetFServer>(engine, "friend");
  const int64_t total = Strata::Download::TotalSize();
  if (Strata::Download::Working() && total > 0) {
    line += " · download " + Strata::Utility::FormatBytes(done) + " of " + Strata::Utility::FormatBytes(total) + ", " +
            Strata::Utility::FormatBytes(static_cast<int64_t>(m_bytesPerSecond)) + "/s";
    // A zero rate would divide by zero. Rounding up keeps the last moments from showing 0: 10
    // bytes left at 4 per second give 3 s.
    if (m_bytesPerSecond > 0 && total > done)
      line += ", " + std::to_string(static_cast<int64_t>(std::ceil(static_cast<double>(total - done) / m_bytesPerSecond))) +
              " s left";
  }
  return line;
}

}  // namespace Corvid::Tools
