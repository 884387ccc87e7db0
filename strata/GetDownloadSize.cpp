#include "strata/GetDownloadSize.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "strata/FileChecks.h"
#include "strata/Updater.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

// Bundles whose files are handed to the helper thread at a time.
constexpr size_t kAhead = 1024;

}  // namespace

void GetDownloadSize::Start() {
  Operation::Start();
  if (Versions::OfflineMode || bundles.empty()) {
    Finish();
    return;
  }
  totalSize = 0;
}

std::string GetDownloadSize::Examine(const ManifestBundle& bundle, FileChecks& checks, size_t check) {
  // A manifest's sizes were range-checked when it was read; records given here directly were not, and
  // across manifests the sums can still overflow.
  int64_t all = 0;
  if (bundle.size < 0) return "The bundle " + bundle.nameWithAppendHash + " has a negative size.";
  if (__builtin_add_overflow(allBundlesSize, bundle.size, &all))
    return "The sizes of the bundles add up to more than " + std::to_string(INT64_MAX) + " bytes.";
  const std::string savePath = Versions::GetDownloadDataPath(bundle.nameWithAppendHash);
  const bool listed = std::any_of(result.begin(), result.end(), [&](const DownloadInfo& info) { return info.savePath == savePath; });
  if (!listed && !Versions::OfflineMode && !Versions::IsBuiltin(bundle)) {
    const FileChecks::Found* found = &checks.Get(check);
    // A script called from here may have moved the download folder after the check was made.
    FileChecks::Found again;
    if (found->path != savePath) {
      again = FileChecks::Check({savePath, bundle.size, bundle.crc});
      found = &again;
    }
    if (found->whole) {
      allBundlesSize = all;
      return {};
    }
    // Only a shorter file can be a prefix to resume: a full one that is not downloaded has the wrong CRC,
    // and one longer than the bundle is not a prefix of it. The downloader starts both over.
    const int64_t partial = !found->present || found->size >= bundle.size ? 0 : found->size;
    // totalSize never exceeds allBundlesSize, so this cannot overflow once the sum above did not.
    totalSize += bundle.size - partial;
    result.push_back({Versions::GetDownloadURL(bundle.nameWithAppendHash), savePath, bundle.size, bundle.crc});
  }
  allBundlesSize = all;
  return {};
}

void GetDownloadSize::Update() {
  if (isDone()) return;
  // The scheduler asked busy() before calling, so at least one bundle goes per frame. The files of the
  // bundles ahead are checked by the helper thread meanwhile, within this frame only: a file may change
  // before the next.
  size_t examined = 0;
  bool spent = false;
  while (!spent && examined < bundles.size()) {
    const size_t first = examined;
    const std::string folder = Versions::DownloadDataPath;
    FileChecks checks(std::min(bundles.size() - first, kAhead), [this, first, &folder](size_t i) {
      const auto& bundle = bundles[first + i];
      if (!bundle || bundle->size < 0) return FileChecks::Expected{};
      return FileChecks::Expected{folder + "/" + bundle->nameWithAppendHash, bundle->size, bundle->crc};
    });
    for (size_t i = 0; i < checks.size() && !spent; ++i) {
      if (const auto& bundle = bundles[examined]) {
        if (std::string fault = Examine(*bundle, checks, i); !fault.empty()) {
          checks.Stop();
          bundles.clear();
          Finish(fault);
          return;
        }
      }
      ++examined;
      spent = Updater::busy();
    }
  }
  // Dropped once per frame rather than one by one from the front.
  bundles.erase(bundles.begin(), bundles.begin() + static_cast<std::ptrdiff_t>(examined));
  if (bundles.empty()) Finish();
}

}  // namespace Strata
