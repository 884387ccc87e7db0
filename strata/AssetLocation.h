#pragma once
#include <cstdint>
#include <string>

namespace Strata {

// Where a bundle shipped inside the app lies: its file name (a bundle's nameWithAppendHash) and, in
// binary mode, its byte offset inside the packed data file.
struct AssetLocation {
  std::string name;
  uint64_t offset = 0;

  bool operator==(const AssetLocation&) const = default;
};

}  // namespace Strata
