#include "update/strata/GetDownloadSize.h"

#include <algorithm>
#include <filesystem>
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

void GetDownloadSize::Examine(const ManifestBundle& bundle) {
  const std::string savePath = Versions::GetDownloadDataPath(bundle.nameWithAppendHash);
  const bool listed = std::any_of(result.begin(), result.end(), [&](const DownloadInfo& info) { return info.savePath == savePath; });
  if (!listed && !Versions::IsDownloaded(&bundle)) {
    std::error_code ec;
    const auto present = std::filesystem::file_size(savePath, ec);
    // A file longer than the bundle is not a prefix of it: the downloader starts that one over.
    const int64_t partial = ec || static_cast<int64_t>(present) > bundle.size ? 0 : static_cast<int64_t>(present);
    totalSize += bundle.size - partial;
    result.push_back({Versions::GetDownloadURL(bundle.nameWithAppendHash), savePath, bundle.size, bundle.crc});
  }
  allBundlesSize += bundle.size;
}

void GetDownloadSize::Update() {
  if (isDone()) return;
  // The scheduler asked busy() before calling, so at least one bundle goes per frame.
  size_t examined = 0;
  while (examined < bundles.size()) {
    if (const auto& bundle = bundles[examined]) Examine(*bundle);
    ++examined;
    if (Updater::busy()) break;
  }
  // Dropped once per frame rather than one by one from the front.
  bundles.erase(bundles.begin(), bundles.begin() + static_cast<std::ptrdiff_t>(examined));
  if (bundles.empty()) Finish();
}

}  // namespace Strata
