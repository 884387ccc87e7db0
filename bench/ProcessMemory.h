#pragma once
#include <fstream>
#include <string>
#include <string_view>

// Kilobytes of one field of /proc/self/status ("VmRSS", "VmHWM"), 0 when missing.
inline long ProcessStatusKb(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':')
      return std::stol(line.substr(field.size() + 1));
  return 0;
}
