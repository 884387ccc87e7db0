#include "update/strata/GetDownloadSize.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "update/strata/Updater.h"
#include "update/strata/Versions.h"

namespace Strata {

void GetDownloadSize::Start() {
  Operation::Start();
  if (Versions::OfflineMode || bundles.empty()) {
    Finish();
    return;
  }
  totalSize = 0;
}

std::string GetDownloadSize::Examine(const ManifestBundle& bundle) {
  // A manifest's sizes were range-checked when it was read; records given here directly were not, and
  // across manifests the sums can still overflow.
  int64_t all = 0;
  if (bundle.size < 0) return "The bundle " + bundle.nameWithAppendHash + " has a negative size.";
  if (__builtin_add_overflow(allBundlesSize, bundle.size, &all))
    return "The sizes of the bundles add up to more than " + std::to_string(INT64_MAX) + " bytes.";
  const std::string savePath = Versions::GetDownloadDataPath(bundle.nameWithAppendHash);
  const bool listed = std::any_of(result.begin(), result.end(), [&](const DownloadInfo& info) { return info.savePath == savePath; });
  if (!listed && !Versions::IsDownloaded(&bundle)) {
    std::error_code ec;
    const auto present = std::filesystem::file_size(savePath, ec);
    // Only a shorter file can be a prefix to resume: a full one that is not downloaded has the wrong CRC,
    // and one longer than the bundle is not a prefix of it. The downloader starts both over.
    const int64_t partial = ec || static_cast<int64_t>(present) >= bundle.size ? 0 : static_cast<int64_t>(present);
    // totalSize never exceeds allBundlesSize, so this cannot overflow once the sum above did not.
    totalSize += bundle.size - partial;
    result.push_back({Versions::GetDownloadURL(bundle.nameWithAppendHash), savePath, bundle.size, bundle.crc});
  }
  allBundlesSize = all;
  return {};
}

void GetDownloadSize::Update() {
  if (isDone()) return;
  // The scheduler asked busy() before calling, so at least one bundle goes per frame.
  size_t examined = 0;
  while (examined < bundles.size()) {
    if (const auto& bundle = bundles[examined]) {
      if (std::string fault = Examine(*bundle); !fault.empty()) {
        bundles.clear();
        Finish(fault);
        return;
      }
    }
    ++examined;
    if (Updater::busy()) break;
  }
  // Dropped once per frame rather than one by one from the front.
  bundles.erase(bundles.begin(), bundles.begin() + static_cast<std::ptrdiff_t>(examined));
  if (bundles.empty()) Finish();
}

}  // namespace Strata
