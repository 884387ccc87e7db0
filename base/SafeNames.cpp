#include "base/SafeNames.h"

#include <algorithm>

namespace Corvid {

bool IsSafeRelativeName(std::string_view name) {
  // Every bundle name of a manifest passes here as it is read: memchr-based scans, not a loop per byte.
  if (name.empty() || name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  const bool backslashes = name.find('\\') != std::string_view::npos;
  size_t start = 0;
  while (true) {
    size_t end = name.find('/', start);
    if (backslashes) end = std::min(end, name.find('\\', start));
    const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "..") return false;
    if (end == std::string_view::npos) return part != ".";
    start = end + 1;
  }
}

}  // namespace Corvid
