#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "strata/AssetLocation.h"

namespace Strata {

// Binary mode: every packaged bundle lies in one file, back to back; each is found by the offset of
// its AssetLocation and its length from the manifest.
constexpr const char* kPackedDataFile = "data.bin";

struct PackedBundleFile {
  std::string name;            // the bundle's nameWithAppendHash
  std::filesystem::path file;  // the bundle file to pack
};

// Writes the data file whole or not at all and fills one location per bundle, in the given order.
// Refuses unsafe or repeated names and missing files. Returns the fault, empty on success.
[[nodiscard]] std::string WritePackedData(const std::filesystem::path& dataFile, const std::vector<PackedBundleFile>& bundles,
                                          std::vector<AssetLocation>& locations);

// Reads `size` bytes at `offset`; refuses a range that does not lie inside the file.
[[nodiscard]] std::string ReadPackedBundle(const std::filesystem::path& dataFile, uint64_t offset, int64_t size, std::string& out);

}  // namespace Strata
