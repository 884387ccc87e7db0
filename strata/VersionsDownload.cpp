/*
 * Creates a batch download with its own copy of the items, set before Start, and returns it
 * started.
 */
#include "strata/DownloadVersions.h"
#include "strata/Versions.h"

namespace Strata {

std::shared_ptr<DownloadVersions> Versions::DownloadAsync(const std::vector<DownloadInfo>& items) {
  auto operation = std::make_shared<DownloadVersions>();
  operation->items = items;
  operation->Start();
  return operation;
}

}  // namespace Strata
