/*
 * Loads a bundle in two stages, a transfer and then an open from disk, each filling half of the
 * progress. OnLoad starts the transfer, OnUpdate polls it and moves on to the open, and
 * LoadImmediate does the same while blocking. Both go through Downloaded(), which settles the
 * transfer's outcome before the file is opened.
 */
#include "strata/DownloadBundle.h"

#include <chrono>
#include <thread>

#include "engine/AssetBundleRequest.h"
#include "strata/Download.h"
#include "strata/Versions.h"

namespace Strata {

void DownloadBundle::OnLoad() {
  download = Download::DownloadAsync(pathOrURL, Versions::GetDownloadDataPath(info->nameWithAppendHash), {}, info->size,
                                     info->crc);
  status = LoadableStatus::Downloading;
}

bool DownloadBundle::Downloaded() {
  // An end other than Success lands here, Canceled included; the fallback text covers an empty
  // error.
  if (download->status() != DownloadStatus::Success) {
    const std::string reason = download->error();
    Finish(reason.empty() ? "download failed" : reason);
    return false;
  }
  pathOrURL = download->savePath();
  Versions::SetBundlePathOrURl(info->nameWithAppendHash, pathOrURL);
  return true;
}

void DownloadBundle::OnUpdate() {
  if (status == LoadableStatus::Downloading) {
    const int64_t size = download->size();
    // 30 of 120 bytes gives 0.125; an unknown size holds it at 0.
    progress = size > 0 ? static_cast<float>(download->downloadedBytes()) / static_cast<float>(size) * 0.5f : 0;
    if (!download->isDone()) return;
    if (!Downloaded()) return;
    m_request = kiln::AssetBundle::LoadFromFileAsync(pathOrURL, 0);
    status = LoadableStatus::Loading;
  }
  if (status != LoadableStatus::Loading || !m_request) return;
  progress = 0.5f + 0.5f * m_request->progress();
  if (!m_request->isDone()) return;
  OnLoaded(m_request->assetBundle());
  m_request.reset();
}

void DownloadBundle::LoadImmediate() {
  if (isDone()) return;
  if (status == LoadableStatus::Downloading) {
    // The downloader completes transfers in its frame step; this caller cannot wait for the next frame.
    while (!download->isDone()) {
      Download::UpdateAll();
      if (!download->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Downloaded()) OnLoaded(kiln::AssetBundle::LoadFromFile(pathOrURL));
    return;
  }
  if (m_request) {
    m_request->Wait();
    // With the request waited for, OnUpdate delivers its bundle through the usual path.
    OnUpdate();
  }
}

void DownloadBundle::OnUnload() {
  m_request.reset();
  download.reset();
  Bundle::OnUnload();
}

}  // namespace Strata
