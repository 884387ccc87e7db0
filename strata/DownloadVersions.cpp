/*
 * Runs a list of downloads as one operation. Start requests them, Update moves those that are done
 * from progressing to downloaded, failed ones to errors as well, and Retry puts the failed ones
 * back into progressing. A non-empty list finishes in the Update after the one that emptied
 * progressing, so the last progress is reported first.
 */
#include "strata/DownloadVersions.h"

#include <algorithm>

namespace Strata {

void DownloadVersions::Start() {
  Operation::Start();
  downloadedBytes = 0;
  totalSize = 0;
  for (const auto& item : items) totalSize = AddSizes(totalSize, item.size);
  if (items.empty()) {
    Finish();
    return;
  }
  for (const auto& item : items) {
    auto download = Download::DownloadAsync(item);
    download->retryEnabled = false;
    progressing.push_back(download);
  }
}

void DownloadVersions::Update() {
  if (progressing.empty()) {
    updated = nullptr;
    Finish(errors.empty() ? std::string() : std::string("部分文件下载失败。"));
    return;
  }
  for (size_t i = 0; i < progressing.size();) {
    const auto& download = progressing[i];
    if (!download->isDone()) {
      ++i;
      continue;
    }
    // Copied before the erase below, which invalidates the reference.
    downloaded.push_back(download);
    if (download->status() == DownloadStatus::Failed) errors.push_back(download);
    // The index stays put, since the next download has moved into its place.
    progressing.erase(progressing.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Summed afresh: 40 bytes running and 60 done of 200 give 0.5.
  downloadedBytes = 0;
  for (const auto& download : progressing) downloadedBytes = AddSizes(downloadedBytes, download->downloadedBytes());
  for (const auto& download : downloaded) downloadedBytes = AddSizes(downloadedBytes, download->downloadedBytes());
  // Items of unknown size can take the sum past the total.
  if (totalSize > 0)
    progress = static_cast<float>(std::min(1.0, static_cast<double>(downloadedBytes) / static_cast<double>(totalSize)));
  if (updated) updated(std::static_pointer_cast<DownloadVersions>(shared_from_this()));
}

void DownloadVersions::Retry() {
  Operation::Start();
  for (const auto& download : errors) {
    Download::Retry(download);
    // Counted once: it is in flight again, no longer among the done ones.
    std::erase(downloaded, download);
    progressing.push_back(download);
  }
  errors.clear();
}

}  // namespace Strata
