/*
 * Creates the package's asynchronous operations and starts each one before returning it, so a
 * caller only has to wait for the result. Size queries first turn raw bundle pointers into shared
 * ones, so that the operation holds owners and not bare addresses. ClearDownload differs: it does
 * its work at once, on the calling thread.
 */
#include <filesystem>
#include <system_error>

#include "strata/ClearHistory.h"
#include "strata/GetDownloadSize.h"
#include "strata/Logger.h"
#include "strata/UnpackBinary.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

std::shared_ptr<GetDownloadSize> StartDownloadSize(const std::vector<const ManifestBundle*>& bundles) {
  auto operation = std::make_shared<GetDownloadSize>();
  operation->bundles.reserve(bundles.size());
  for (const ManifestBundle* bundle : bundles)
    if (bundle) operation->bundles.push_back(Versions::Share(bundle));
  operation->Start();
  return operation;
}

}  // namespace

std::shared_ptr<const ManifestBundle> Versions::Share(const ManifestBundle* bundle) {
  if (!bundle) return nullptr;
  for (const auto& manifest : Manifests) {
    const auto& bundles = manifest->bundles();
    // Recognises a bundle that lies inside this manifest's own array by its address. With 3
    // bundles, data() + 2 matches and data() + 3 does not.
    if (!bundles.empty() && bundle >= bundles.data() && bundle < bundles.data() + bundles.size())
      return manifest->Share(bundle);
  }
  // A bundle outside those arrays is copied, so the result does not depend on how long the
  // argument lives.
  return std::make_shared<ManifestBundle>(*bundle);
}

std::shared_ptr<GetDownloadSize> Versions::GetDownloadSizeAsync(const std::vector<std::string>& assetNames) {
  return StartDownloadSize(GetBundlesWithAssets(Manifests, assetNames));
}

std::shared_ptr<GetDownloadSize> Versions::GetDownloadSizeAsyncWithManifest(std::string_view manifestName) {
  auto operation = std::make_shared<GetDownloadSize>();
  // An unknown name leaves the list empty; the operation is still started and returned, so the
  // result is not null.
  if (auto it = NameWithManifests.find(manifestName); it != NameWithManifests.end()) {
    const Manifest& manifest = *it->second;
    for (const ManifestBundle& bundle : manifest.bundles()) operation->bundles.push_back(manifest.Share(&bundle));
  }
  operation->Start();
  return operation;
}

std::shared_ptr<ClearHistory> Versions::ClearAsync() {
  auto operation = std::make_shared<ClearHistory>();
  operation->Start();
  return operation;
}

std::shared_ptr<UnpackBinary> Versions::UnpackAsync(const std::string& name) {
  auto operation = std::make_shared<UnpackBinary>(name);
  operation->Start();
  return operation;
}

void Versions::ClearDownload() {
  std::error_code ec;
  // The error_code overloads report failure without throwing. A failed existence check reads as
  // "absent" and returns here with no log line.
  if (!std::filesystem::exists(DownloadDataPath, ec)) return;
  std::filesystem::remove_all(DownloadDataPath, ec);
  if (ec) Logger::W("Unable to delete {0}: {1}", DownloadDataPath, ec.message());
}

}  // namespace Strata
