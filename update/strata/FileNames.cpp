#include "update/strata/FileNames.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Strata {

namespace {

// What a byte of a file name is to the check below: 0 a plain byte, 1 a separator, 2 refused.
constexpr auto kNameBytes = [] {
  std::array<uint8_t, 256> kinds{};
  kinds['/'] = kinds['\\'] = 1;
  kinds[':'] = kinds['\0'] = 2;
  return kinds;
}();

// An empty part, "..", or (last) ".".
bool IsUnsafePart(std::string_view part, bool last) { return part.empty() || part == ".." || (last && part == "."); }

}  // namespace

bool IsSafeRelativeName(std::string_view name) {
  // Every bundle name of a manifest passes here as it is read: one pass with a table over its bytes,
  // since the names are short and a scan per separator cost more than the bytes themselves.
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t kind = kNameBytes[static_cast<unsigned char>(name[i])];
    if (kind == 0) continue;
    if (kind == 2 || IsUnsafePart(name.substr(start, i - start), false)) return false;
    start = i + 1;
  }
  return !IsUnsafePart(name.substr(start), true);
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
