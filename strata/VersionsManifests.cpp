/*
 * Answers questions about assets and bundles from the loaded manifests, and decides where a bundle
 * is loaded from. Manifests gives the search order and NameWithManifests finds the same objects by
 * name, so Override has to keep the two in step. Single lookups stop at the first manifest that
 * answers, while GetBundlesWithAssets goes through the list it is given. IsDownloaded checks the
 * disk, and GetBundlePathOrURL remembers its answer in BundleWithPathOrUrLs.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "strata/Crc32.h"
#include "strata/Versions.h"

namespace Strata {

std::string Versions::ManifestsVersion() {
  std::string out;
  for (const auto& manifest : Manifests) {
    if (!out.empty()) out += '.';
    out += std::to_string(manifest->version);
  }
  return out;
}

void Versions::Override(const std::shared_ptr<Manifest>& manifest) {
  if (auto it = NameWithManifests.find(manifest->name); it != NameWithManifests.end()) {
    // The loaded object stays and only its content changes, so both containers remain right and
    // its place in the search order is kept.
    it->second->Override(*manifest);
    return;
  }
  Manifests.push_back(manifest);
  NameWithManifests[manifest->name] = manifest;
}

bool Versions::Contains(std::string_view assetPath) {
  return std::any_of(Manifests.begin(), Manifests.end(), [&](const auto& m) { return m->Contains(assetPath); });
}

const ManifestBundle* Versions::GetBundle(std::string_view assetPathOrBundle) {
  for (const auto& manifest : Manifests)
    if (const ManifestBundle* bundle = manifest->GetBundle(assetPathOrBundle)) return bundle;
  return nullptr;
}

bool Versions::GetDependencies(std::string_view assetPath, const ManifestBundle*& mainBundle,
                               std::vector<const ManifestBundle*>& dependencies) {
  // Cleared first so that a false return leaves nothing from an earlier call.
  mainBundle = nullptr;
  dependencies.clear();
  for (const auto& manifest : Manifests) {
    if (!manifest->Contains(assetPath)) continue;
    mainBundle = manifest->GetBundle(assetPath);
    // Dependencies come from the manifest that has the asset, even if a later one has the same
    // path.
    dependencies = manifest->GetDependencies(mainBundle);
    return true;
  }
  return false;
}

std::vector<std::string> Versions::GetAssetsWithDirectory(std::string_view dir, bool recursion) {
  // Results are not merged: the first manifest that knows the directory answers alone.
  for (const auto& manifest : Manifests)
    if (manifest->IsDirectory(dir)) return manifest->GetAssetsWithDirectory(dir, recursion);
  return {};
}

bool Versions::IsDownloaded(const ManifestBundle* bundle) {
  if (!bundle) return false;
  if (OfflineMode || IsBuiltin(*bundle)) return true;
  const std::filesystem::path file = GetDownloadDataPath(bundle->nameWithAppendHash);
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // A missing or short file is refused here, before the costlier CRC over its content.
  if (ec || static_cast<int64_t>(size) < bundle->size) return false;
  return Crc32OfFile(file) == bundle->crc;
}

bool Versions::IsDownloaded(std::string_view path, bool checkDependencies) {
  if (checkDependencies) {
    for (const auto& manifest : Manifests) {
      if (!manifest->Contains(path)) continue;
      const ManifestBundle* bundle = manifest->GetBundle(path);
      for (const ManifestBundle* dependency : manifest->GetDependencies(bundle))
        if (!IsDownloaded(dependency)) return false;
      return IsDownloaded(bundle);
    }
  }
  // Also reached when no manifest contains the path; if GetBundle still finds a bundle, only that
  // one is checked, without dependencies.
  return IsDownloaded(GetBundle(path));
}

std::string Versions::GetBundlePathOrURL(const ManifestBundle& bundle) {
  const std::string& file = bundle.nameWithAppendHash;
  // The stored answer saves the CRC check on later calls, but it does not follow the disk. A
  // bundle first resolved to its download address keeps that address after the file arrives, until
  // SetBundlePathOrURl records the local path.
  if (auto it = BundleWithPathOrUrLs.find(file); it != BundleWithPathOrUrLs.end()) return it->second;
  std::string where;
  // In binary mode the shipped bundles share one file, and GetOffset tells where each begins.
  // Offline, a bundle that is not shipped still resolves to its own name in the packaged
  // directory.
  if (IsBuiltin(bundle) || OfflineMode)
    where = GetPlayerDataPath(BinaryMode && IsBuiltin(bundle) ? BinaryData : file);
  else
    where = IsDownloaded(&bundle) ? GetDownloadDataPath(file) : GetDownloadURL(file);
  BundleWithPathOrUrLs[file] = where;
  return where;
}

uint64_t Versions::GetOffset(const ManifestBundle& bundle) {
  auto it = builtinAssets.find(bundle.nameWithAppendHash);
  // A bundle that is not shipped is a file of its own and starts at 0.
  return it == builtinAssets.end() ? 0 : it->second.offset;
}

std::vector<const ManifestBundle*> Versions::GetBundlesWithAssets(const std::vector<std::shared_ptr<Manifest>>& manifests,
                                                                  const std::vector<std::string>& assets) {
  // These pointers reach into the manifests; a caller that keeps them while a manifest may change
  // needs Share.
  std::vector<const ManifestBundle*> result;
  if (OfflineMode) return result;
  auto add = [&](const ManifestBundle* bundle) {
    // Duplicates are found by address, so records of the same bundle in two manifests are both
    // kept.
    if (bundle && std::find(result.begin(), result.end(), bundle) == result.end()) result.push_back(bundle);
  };
  // An asset's own bundle, then its dependencies that are not shipped with the app.
  auto addWithDependencies = [&](const Manifest& manifest, std::string_view asset) {
    const ManifestBundle* bundle = manifest.GetBundle(asset);
    // The asset's own bundle is added even when it is shipped with the app; only dependencies are
    // filtered, so the result can hold bundles that need no download.
    add(bundle);
    for (const ManifestBundle* dependency : manifest.GetDependencies(bundle))
      if (!IsBuiltin(*dependency)) add(dependency);
  };
  for (const auto& manifest : manifests) {
    if (assets.empty()) {
      for (const ManifestBundle& bundle : manifest->bundles()) add(&bundle);
      continue;
    }
    for (const std::string& asset : assets) {
      if (manifest->IsDirectory(asset)) {
        for (const std::string& inside : manifest->GetAssetsWithDirectory(asset, true)) {
          if (!manifest->Contains(inside)) break;
          addWithDependencies(*manifest, inside);
        }
        continue;
      }
      if (!manifest->Contains(asset)) break;
      addWithDependencies(*manifest, asset);
    }
  }
  return result;
}

}  // namespace Strata
