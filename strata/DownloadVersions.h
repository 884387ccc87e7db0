#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "strata/Download.h"
#include "strata/DownloadInfo.h"
#include "strata/Operation.h"

namespace Strata {

// Downloads a list of files with one combined progress. Its downloads are not retried on their own: a
// failed item fails the batch, and Retry() fetches the failed ones again.
class DownloadVersions : public Operation {
 public:
  std::vector<DownloadInfo> items;
  std::vector<std::shared_ptr<Download>> progressing, downloaded, errors;
  int64_t totalSize = 0;
  int64_t downloadedBytes = 0;
  // On each update while it runs.
  std::function<void(const std::shared_ptr<DownloadVersions>&)> updated;

  void Start() override;
  void Update() override;
  // Runs again over the failed downloads only.
  void Retry();
  std::string TypeName() const override { return "DownloadVersions"; }
};

}  // namespace Strata
