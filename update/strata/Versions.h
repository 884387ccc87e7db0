#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Strata {

// The package's front: where packaged, downloaded and remote files live, the package's modes, the short
// names of asset paths, and (with the manifests) what is loaded and what must still be fetched.
class Versions {
 public:
  static constexpr const char* APIVersion = "7.3";
  static constexpr const char* BinaryData = "data.bin";
  static constexpr const char* AppVersion = "AppVersion";  // settings-store key of the stored content version

  // File name -> download address; an empty answer keeps the default address.
  static inline std::function<std::string(const std::string&)> CustomDownloadURL;
  // Asset path -> short name; an empty answer means none.
  static inline std::function<std::string(const std::string&)> customLoadPath;
  // Short name -> full asset path.
  static inline std::map<std::string, std::string, std::less<>> NameWithPaths;

  static inline std::string PlayerDataPath;    // packaged content directory + "/Bundles"
  static inline std::string DownloadDataPath;  // persistent data directory + "/Bundles"
  static inline std::string DownloadURL;       // base address of the bundle server
  static inline std::string LocalProtocol;     // turns a packaged path into an address
  static inline std::string PlatformName;
  static inline bool SimulationMode = false, OfflineMode = false, BinaryMode = false;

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

  // Records the short name of an asset path (the manifests' per-asset hook while customLoadPath is set);
  // a short name taken by another path keeps the first and warns.
  static void OnReadAsset(const std::string& assetPath);
  // A short name becomes its full path; any other path stays.
  static void GetActualPath(std::string& path);
};

}  // namespace Strata
