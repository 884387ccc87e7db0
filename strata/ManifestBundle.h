#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "strata/AssetPaths.h"

namespace Strata {

// One bundle of a manifest: its file, checks, the asset paths inside it and the positions (in the
// manifest's bundle list) of the bundles to load before it.
struct ManifestBundle {
  int32_t id = 0;
  std::string name;
  AssetPaths assets;
  int64_t size = 0;
  uint32_t crc = 0;
  std::string nameWithAppendHash;
  std::vector<int32_t> dependencies;

  // The record of assets that are known without a bundle (Manifest::AddAsset).
  static const ManifestBundle Empty;

  bool operator==(const ManifestBundle&) const = default;
};

inline const ManifestBundle ManifestBundle::Empty{};

}  // namespace Strata
