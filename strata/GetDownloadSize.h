#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strata/DownloadInfo.h"
#include "strata/ManifestBundle.h"
#include "strata/Operation.h"

namespace Strata {

class FileChecks;

// Finds which of the given bundles still have to be fetched and how many bytes that takes, a few
// bundles per frame: each check reads the whole present file for its CRC.
class GetDownloadSize : public Operation {
 public:
  // The bundles still to examine, front first. Shared handles: a manifest loaded again meanwhile
  // leaves these records valid.
  std::vector<std::shared_ptr<const ManifestBundle>> bundles;
  // One entry per save path, in the order the bundles came.
  std::vector<DownloadInfo> result;
  // Bytes still to fetch: what is missing of each listed file.
  int64_t totalSize = 0;
  // Bytes of every examined bundle, present or not.
  int64_t allBundlesSize = 0;

  // Offline, or with nothing to examine, it finishes at once. A negative size, or sizes that add up past the
  // 64-bit range, finish it with an error; the totals then hold the bundles examined before.
  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "GetDownloadSize"; }

 private:
  // The fault of a negative size, or of one that would take allBundlesSize past the 64-bit range.
  // `check` is the bundle's file in `checks`.
  [[nodiscard]] std::string Examine(const ManifestBundle& bundle, FileChecks& checks, size_t check);
};

}  // namespace Strata
