#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Corvid {

// The process-wide cache of the asset bundles the shell opens by address itself, outside the versioning
// package: "file:///" + a path, or any other address the engine's web loader takes. An address is unknown,
// pending (flag false: a load for it runs) or done (flag true, bundle cached). Frame thread only.
class AssetBundleManager {
 public:
  // Address -> bundle; a bundle unloaded elsewhere reads as none.
  static std::map<std::string, kiln::Handle<kiln::AssetBundle>> dictAssetBundle;
  // Address -> done flag.
  static std::map<std::string, bool> dicAssetBundleDownloaded;
  // Addresses cached by this class's own loads, in load order.
  static std::vector<std::string> listAssetBundleDownloaded;

  static kiln::AssetBundle* GetAssetBundle(const std::string& address);
  // Caches the bundle and marks the address done, unless the address has a bundle already.
  static void AddAssetBundle(const std::string& address, kiln::AssetBundle* bundle);
  // Unloads the address's bundle with every asset loaded from it and forgets the address.
  static void DeleteAssetBundle(const std::string& address);
  // DeleteAssetBundle for each address of listAssetBundleDownloaded, then an empty list.
  static void DeleteAllAssetBundle();
  // Opens the file at the path now; none when it cannot be opened (the engine logs why).
  [[nodiscard]] static kiln::AssetBundle* SyncLoadAssetBundle(const std::string& address);
  // Loads the bundle at the address into the cache. A load already pending for the address is waited for
  // (at the end of each frame) instead of starting another. A failed load logs "error " + address and ends
  // the task with std::runtime_error("WWW download:" + the error), which reaches a task awaiting this one.
  // The priority is accepted and not used.
  static kiln::Task DownloadAssetBundle(std::string address, int priority);
  // Unloads every cached bundle, keeping the assets loaded from them, and forgets every address (the list
  // stays).
  static void UnloadAll();
};

}  // namespace Corvid
