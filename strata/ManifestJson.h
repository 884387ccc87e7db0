#pragma once
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "strata/ManifestBundle.h"

namespace Strata {

// A manifest file's members as read, before they are indexed.
struct ManifestRecord {
  int32_t version = 0;
  std::string appVersion;
  std::vector<ManifestBundle> bundles;
};

// Fills the record from the document's root; members missing keep their defaults. Returns the first
// fault ("bundles[2].size must be a 64-bit integer"), empty when the text is good.
[[nodiscard]] std::string ReadManifestRecord(simdjson::dom::element root, ManifestRecord& out);
std::string WriteManifestRecord(int32_t version, const std::string& appVersion, const std::vector<ManifestBundle>& bundles);

}  // namespace Strata
