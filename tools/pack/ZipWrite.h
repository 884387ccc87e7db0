#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace Corvid::Pack {

struct ZipEntry {
  std::string name;  // the full asset path
  std::string content;
};

// Writes a bundle archive with the entries in the given order. Every entry gets the same time stamp and
// attributes, so the same entries always give the same bytes. Returns the fault, empty on success.
[[nodiscard]] std::string WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

}  // namespace Corvid::Pack
