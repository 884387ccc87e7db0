#include "engine/NoProgressTimer.h"

namespace kiln {

std::string NoProgressTimer::Describe(const std::string& url) const {
  // Seconds without trailing zeros: 60000 ms reads "60 s", 250 ms "0.25 s".
  std::string seconds = std::to_string(m_timeout.count() / 1000);
  if (const auto rest = m_timeout.count() % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    seconds += "." + fraction;
  }
  return url + ": nothing received for " + seconds + " s";
}

}  // namespace kiln
