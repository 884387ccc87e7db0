#include "update/strata/FileNames.h"

#include <algorithm>
#include <vector>

namespace Strata {

bool IsSafeRelativeName(std::string_view name) {
  // Every bundle name of a manifest passes here as it is read: one pass over its bytes, since the
  // names are short and a scan per separator cost more than the bytes themselves.
  if (name.empty()) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '/';
    if (c == ':' || c == '\0') return false;
    if (c != '/' && c != '\\') continue;
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || part == ".." || (i == name.size() && part == ".")) return false;
    start = i + 1;
  }
  return true;
}

std::string ManifestNameOf(std::string_view fileName) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= fileName.size()) {
    size_t end = fileName.find('_', start);
    if (end == std::string_view::npos) end = fileName.size();
    if (end > start) parts.push_back(fileName.substr(start, end - start));
    start = end + 1;
  }
  return parts.size() >= 2 ? std::string(parts.front()) : std::string(fileName);
}

std::string VersionFileOf(std::string_view file) { return std::string(file) + ".version"; }

}  // namespace Strata
