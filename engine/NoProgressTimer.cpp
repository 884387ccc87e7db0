/*
 * Words the time-out failure; a time-out of 1500 ms goes in as 1.5 seconds.
 */
#include "engine/NoProgressTimer.h"

#include "engine/SecondsText.h"

namespace kiln {

std::string NoProgressTimer::Describe(const std::string& url) const {
  return url + ": nothing received for " + SecondsText(std::chrono::duration<double>(m_timeout).count()) + " s";
}

}  // namespace kiln
