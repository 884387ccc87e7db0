#pragma once
#include <cstdio>
#include <string>

namespace kiln {

// Seconds as people write them in messages: "60", "0.25", "2.5" (the shortest form, six significant digits).
inline std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace kiln
