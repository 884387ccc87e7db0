#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "strata/AssetLocation.h"
#include "strata/DownloadInfo.h"
#include "strata/Manifest.h"

namespace Strata {

// The package's front: where packaged, downloaded and remote files live, the package's modes, the short
// names of asset paths, and (with the manifests) what is loaded and what must still be fetched.
class Versions {
 public:
  static constexpr const char* APIVersion = "7.3";
  static constexpr const char* BinaryData = "data.bin";
  static constexpr const char* AppVersion = "AppVersion";  // settings-store key of the stored content version

  // File name -> download address; an empty answer keeps the default address.
  static std::function<std::string(const std::string&)> CustomDownloadURL;
  // Asset path -> short name; an empty answer means none.
  static std::function<std::string(const std::string&)> customLoadPath;
  // Short name -> full asset path.
  static std::map<std::string, std::string, std::less<>> NameWithPaths;

  static std::string PlayerDataPath;    // packaged content directory + "/Bundles"
  static std::string DownloadDataPath;  // persistent data directory + "/Bundles"
  static std::string DownloadURL;       // base address of the bundle server
  static std::string LocalProtocol;     // turns a packaged path into an address
  static std::string PlatformName;
  static bool SimulationMode;
  static bool OfflineMode;
  static bool BinaryMode;

  // The directories and the platform from the running engine's app package; called when initialising.
  static void InitializePaths();
  // The prefix for packaged addresses on the package's platform (empty on Android).
  static std::string LocalProtocolFor(const std::string& platform);

  static std::string GetPlayerDataPath(const std::string& file);
  static std::string GetPlayerDataURL(const std::string& file);
  // Creates the directory part when missing.
  static std::string GetDownloadDataPath(const std::string& file);
  // Under the engine's temporary cache directory; creates the directory part when missing.
  static std::string GetTemporaryPath(const std::string& file);
  static std::string GetDownloadURL(const std::string& file);

  // The loaded manifests in the order they were added, and by name.
  static std::vector<std::shared_ptr<Manifest>> Manifests;
  static std::map<std::string, std::shared_ptr<Manifest>, std::less<>> NameWithManifests;
  // Bundle file name -> where it lies in the app: the bundles shipped with it.
  static std::map<std::string, AssetLocation, std::less<>> builtinAssets;
  // Bundle file name -> the path or address it is loaded from.
  static std::map<std::string, std::string, std::less<>> BundleWithPathOrUrLs;

  // The loaded manifests' versions joined by "." ("12.5").
  static std::string ManifestsVersion();
  // A loaded manifest of the same name takes over the new one's content; else it is added.
  static void Override(const std::shared_ptr<Manifest>& manifest);

  // Lookups over the loaded manifests: the first that answers wins.
  static bool Contains(std::string_view assetPath);
  static const ManifestBundle* GetBundle(std::string_view assetPathOrBundle);
  // The bundle of the asset path and that bundle's dependencies; false (both empty) when no manifest
  // has the path.
  static bool GetDependencies(std::string_view assetPath, const ManifestBundle*& mainBundle,
                              std::vector<const ManifestBundle*>& dependencies);
  static std::vector<std::string> GetAssetsWithDirectory(std::string_view dir, bool recursion);

  // The record under a handle that keeps it valid however its manifest changes later: shared with the
  // loaded manifest that holds it, else a copy; null for null.
  static std::shared_ptr<const ManifestBundle> Share(const ManifestBundle* bundle);

  static bool IsBuiltin(const ManifestBundle& bundle) { return builtinAssets.contains(bundle.nameWithAppendHash); }
  // Present and whole: packaged, offline, or a downloaded file of the bundle's size and CRC.
  static bool IsDownloaded(const ManifestBundle* bundle);
  static bool IsDownloaded(std::string_view path, bool checkDependencies);
  static std::string GetBundlePathOrURL(const ManifestBundle& bundle);
  static void SetBundlePathOrURl(const std::string& assetBundleName, const std::string& url) {
    BundleWithPathOrUrLs[assetBundleName] = url;
  }
  static uint64_t GetOffset(const ManifestBundle& bundle);
  // The bundles that the named assets (or directories) need, each once, own bundle before its
  // dependencies; every bundle with no names given; none offline.
  static std::vector<const ManifestBundle*> GetBundlesWithAssets(const std::vector<std::shared_ptr<Manifest>>& manifests,
                                                                 const std::vector<std::string>& assets);

  // Puts the packaged manifests in use (see InitializeVersions); checks the server for newer ones.
  static std::shared_ptr<class InitializeVersions> InitializeAsync();
  static std::shared_ptr<class UpdateVersions> UpdateAsync(const std::vector<std::string>& manifests);
  // What the named assets (all bundles when none are named) still need fetched, and how much.
  static std::shared_ptr<class GetDownloadSize> GetDownloadSizeAsync(const std::vector<std::string>& assetNames = {});
  // The same over every bundle of one loaded manifest; a name not loaded gives nothing to fetch.
  static std::shared_ptr<class GetDownloadSize> GetDownloadSizeAsyncWithManifest(std::string_view manifestName);
  // Deletes downloaded files that no loaded manifest uses.
  static std::shared_ptr<class ClearHistory> ClearAsync();
  // Unpacks the archive at the path into the download directory, then deletes it.
  static std::shared_ptr<class UnpackBinary> UnpackAsync(const std::string& name);
  // Fetches the files as one batch, started.
  static std::shared_ptr<class DownloadVersions> DownloadAsync(const std::vector<DownloadInfo>& items);
  // Deletes the download directory with everything in it.
  static void ClearDownload();

  // Records the short name of an asset path (the manifests' per-asset hook while customLoadPath is set);
  // a short name taken by another path keeps the first and warns.
  static void OnReadAsset(const std::string& assetPath);
  // A short name becomes its full path; any other path stays.
  static void GetActualPath(std::string& path);
};

}  // namespace Strata
