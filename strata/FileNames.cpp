/*
 * Derives names from file names by text alone.
 */
#include "strata/FileNames.h"

#include <algorithm>
#include <vector>

namespace Strata {

std::string ManifestNameOf(std::string_view fileName) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= fileName.size()) {
    size_t end = fileName.find('_', start);
    // Using the length for npos takes in the last part and then carries start past the end, which
    // stops the loop.
    if (end == std::string_view::npos) end = fileName.size();
    if (end > start) parts.push_back(fileName.substr(start, end - start));
    start = end + 1;
  }
  // "ui_" has one part, so it comes back unchanged.
  return parts.size() >= 2 ? std::string(parts.front()) : std::string(fileName);
}

std::string VersionFileOf(std::string_view file) { return std::string(file) + ".version"; }

}  // namespace Strata
