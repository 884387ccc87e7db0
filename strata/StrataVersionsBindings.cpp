/*
 * Registers the Versions functions and the operation classes with a Lua state, so that scripts can
 * start, watch and cancel asset work. A script calls a static function of Strata.Versions and gets
 * native objects or plain values back; an operation's fields are read through getters that run at
 * each access. Those fields are read-only, while a few Versions settings, such as DownloadURL, can
 * also be assigned. Bundles are handed out as shared pointers made by Versions::Share.
 */
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "script/lua/LuaBind.h"
#include "strata/ClearHistory.h"
#include "strata/DownloadInfo.h"
#include "strata/DownloadVersions.h"
#include "strata/GetDownloadSize.h"
#include "strata/InitializeVersions.h"
#include "strata/StrataBindings.h"
#include "strata/UnpackBinary.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

using BundleHandle = std::shared_ptr<const ManifestBundle>;

// mainBundle, dependencies = Versions.GetDependencies(assetPath): nil and an empty table when unknown.
std::tuple<BundleHandle, std::vector<BundleHandle>> GetDependencies(const char* path) {
  // Stays null if the lookup does not set it, and then goes through Share like any other pointer,
  // which is how an unknown path ends as nil.
  const ManifestBundle* main = nullptr;
  std::vector<const ManifestBundle*> dependencies;
  Versions::GetDependencies(path, main, dependencies);
  // Raw pointers will do inside this call, but a script may keep a bundle for as long as it likes,
  // so each becomes a shared handle. The order of the dependencies is kept.
  std::vector<BundleHandle> handles;
  for (const ManifestBundle* dependency : dependencies) handles.push_back(Versions::Share(dependency));
  return {Versions::Share(main), std::move(handles)};
}

// Operation is registered first, and the classes that name it as Base add only their own members
// to its status, progress, error, isDone, Cancel and completed.
void BindOperations(lua_State* L) {
  // status crosses as the enum's integer, so reordering OperationStatus would change the numbers
  // that scripts compare against. These getters return by value: a script sees the state at the
  // moment of the read.
  LuaBind::Class<Operation>(L, "Strata.Operation")
      .ReadOnly("status", [](Operation& o) { return static_cast<int>(o.status); })
      .ReadOnly("progress", [](Operation& o) { return o.progress; })
      .ReadOnly("error", [](Operation& o) { return o.error; })
      .ReadOnly("isDone", [](Operation& o) { return o.isDone(); })
      .Method("Cancel", &Operation::Cancel)
      .Event("completed", &Operation::completed);
  LuaBind::Class<InitializeVersions>(L, "Strata.InitializeVersions")
      .Base<Operation>()
      .ReadOnly("errors", [](InitializeVersions& o) { return o.errors; })
      .ReadOnly("manifests", [](InitializeVersions& o) { return o.manifests; });
  LuaBind::Class<UpdateVersions>(L, "Strata.UpdateVersions")
      .Base<Operation>()
      .ReadOnly("changed", [](UpdateVersions& o) { return o.changed(); })
      .ReadOnly("version", [](UpdateVersions& o) { return o.version(); })
      .Method("Override", &UpdateVersions::Override)
      .Method("Dispose", &UpdateVersions::Dispose);
  // A plain record rather than an operation, so it has no Base. Scripts can read its fields but
  // not assign them, and pass a list of such items to DownloadAsync.
  LuaBind::Class<DownloadInfo>(L, "Strata.DownloadInfo")
      .ReadOnly("url", &DownloadInfo::url)
      .ReadOnly("savePath", &DownloadInfo::savePath)
      .ReadOnly("size", &DownloadInfo::size)
      .ReadOnly("crc", &DownloadInfo::crc);
  LuaBind::Class<GetDownloadSize>(L, "Strata.GetDownloadSize")
      .Base<Operation>()
      .ReadOnly("totalSize", [](GetDownloadSize& o) { return o.totalSize; })
      .ReadOnly("allBundlesSize", [](GetDownloadSize& o) { return o.allBundlesSize; })
      .ReadOnly("result", [](GetDownloadSize& o) { return o.result; });
  LuaBind::Class<ClearHistory>(L, "Strata.ClearHistory")
      .Base<Operation>()
      .ReadOnly("count", [](ClearHistory& o) { return static_cast<int64_t>(o.count); });
  // updated is raised from UnpackBinary::Update on the frame thread, not from the unpacking
  // thread, so a script's handler does not enter the Lua state from a second thread.
  LuaBind::Class<UnpackBinary>(L, "Strata.UnpackBinary").Base<Operation>().Event("updated", &UnpackBinary::updated);
  LuaBind::Class<DownloadVersions>(L, "Strata.DownloadVersions")
      .Base<Operation>()
      .ReadOnly("totalSize", [](DownloadVersions& o) { return o.totalSize; })
      .ReadOnly("downloadedBytes", [](DownloadVersions& o) { return o.downloadedBytes; })
      .Method("Retry", &DownloadVersions::Retry)
      .Event("updated", &DownloadVersions::updated);
}

}  // namespace

void BindVersionsClasses(lua_State* L) {
  // Done first, so that the operation classes are known by the time a script can call anything in
  // Versions.
  BindOperations(L);
  using V = Versions;
  // Binding by address needs a function with a single overload, and a function pointer carries no
  // default arguments. The lambdas spell the argument list out instead, as for IsDownloaded, where
  // a call with the path alone means checkDependencies is false.
  LuaBind::Class<V>(L, "Strata.Versions")
      .Static("Override", [](std::shared_ptr<Manifest> manifest) { V::Override(manifest); })
      .Static("ClearAsync", &V::ClearAsync)
      .Static("ClearDownload", &V::ClearDownload)
      .Static("InitializeAsync", &V::InitializeAsync)
      .Static("UpdateAsync", [](const std::vector<std::string>& manifests) { return V::UpdateAsync(manifests); })
      .Static("GetDownloadSizeAsync", [](const std::vector<std::string>& assets) { return V::GetDownloadSizeAsync(assets); })
      .Static("GetDownloadSizeAsyncWithManifest", [](const std::string& name) { return V::GetDownloadSizeAsyncWithManifest(name); })
      .Static("UnpackAsync", [](const std::string& name) { return V::UnpackAsync(name); })
      .Static("DownloadAsync", [](const std::vector<DownloadInfo>& items) { return V::DownloadAsync(items); })
      .Static("IsDownloaded", [](const std::string& path, bool checkDependencies) { return V::IsDownloaded(path, checkDependencies); },
              [](const std::string& path) { return V::IsDownloaded(path, false); })
      .Static("GetDependencies", &GetDependencies)
      .Static("Contains", [](const std::string& path) { return V::Contains(path); })
      .Static("GetBundle", [](const std::string& path) { return V::Share(V::GetBundle(path)); })
      .Static("GetOffset", [](const std::string& path) -> uint64_t {
        const ManifestBundle* bundle = V::GetBundle(path);
        // An unknown path gives 0 instead of an error. A script that must tell this from a bundle
        // whose offset is 0 can ask GetBundle first.
        return bundle ? V::GetOffset(*bundle) : 0;
      })
      .Static("OnReadAsset", [](const std::string& path) { V::OnReadAsset(path); })
      // The path is returned, since scripts cannot pass it by reference.
      .Static("GetActualPath", [](std::string path) {
        V::GetActualPath(path);
        return path;
      })
      .Static("GetDownloadDataPath", &V::GetDownloadDataPath)
      .Static("GetPlayerDataURL", &V::GetPlayerDataURL)
      .Static("GetDownloadURL", &V::GetDownloadURL)
      .Static("GetTemporaryPath", &V::GetTemporaryPath)
      .Static("GetAssetsWithDirectory", [](const std::string& dir, bool recursion) { return V::GetAssetsWithDirectory(dir, recursion); })
      .StaticReadOnly("APIVersion", [] { return std::string(V::APIVersion); })
      .StaticReadOnly("BinaryData", [] { return std::string(V::BinaryData); })
      .StaticReadOnly("AppVersion", [] { return std::string(V::AppVersion); })
      .StaticReadOnly("Manifests", [] { return V::Manifests; })
      .StaticReadOnly("builtinAssets", [] {
        // Only the names are handed over, not the locations mapped to them. The list is built anew
        // at each read, so changing it in Lua does not affect builtinAssets, and each read costs a
        // full walk of the map.
        std::vector<std::string> names;
        for (const auto& [name, location] : V::builtinAssets) names.push_back(name);
        return names;
      })
      .StaticReadOnly("SimulationMode", [] { return V::SimulationMode; })
      .StaticReadOnly("BinaryMode", [] { return V::BinaryMode; })
      .StaticReadOnly("OfflineMode", [] { return V::OfflineMode; })
      .StaticReadOnly("ManifestsVersion", &V::ManifestsVersion)
      .StaticProperty("CustomDownloadURL", [] { return V::CustomDownloadURL; },
                      [](std::function<std::string(const std::string&)> f) { V::CustomDownloadURL = std::move(f); })
      .StaticProperty("customLoadPath", [] { return V::customLoadPath; },
                      [](std::function<std::string(const std::string&)> f) { V::customLoadPath = std::move(f); })
      .StaticProperty("PlayerDataPath", [] { return V::PlayerDataPath; }, [](const std::string& p) { V::PlayerDataPath = p; })
      .StaticProperty("DownloadURL", [] { return V::DownloadURL; }, [](const std::string& p) { V::DownloadURL = p; })
      .StaticProperty("DownloadDataPath", [] { return V::DownloadDataPath; }, [](const std::string& p) { V::DownloadDataPath = p; })
      .StaticProperty("PlatformName", [] { return V::PlatformName; }, [](const std::string& p) { V::PlatformName = p; });
}

}  // namespace Strata
