/*
 * Opens bundles through a cache keyed by file name, so requests for the same file share one
 * object. A new bundle gets its kind from Create, then its location and record, and is loaded;
 * OnLoaded notes the engine's bundle and OnUnload withdraws it. The two maps differ in key: Cache
 * uses the name with its hash, AssetBundles the plain name, which is how another file of the same
 * bundle is found.
 */
#include "strata/Bundle.h"

#include <stdexcept>

#include "base/ProcessState.h"
#include "strata/DownloadBundle.h"
#include "strata/LoadableHelpers.h"
#include "strata/LocalBundle.h"
#include "strata/Versions.h"
#include "strata/WebBundle.h"

namespace Strata {

Bundle::Factory Bundle::customBundleCreator;

namespace {
// Set by the app or its scripts for one engine.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(Bundle::customBundleCreator);
}  // namespace

namespace {

bool IsRemote(const std::string& location) {
  return location.starts_with("http://") || location.starts_with("https://") || location.starts_with("ftp://");
}

std::shared_ptr<Bundle> Create(const std::shared_ptr<const ManifestBundle>& info, const std::string& location) {
  if (Versions::PlatformName == "WebGL") return std::make_shared<WebBundle>();
  if (Bundle::customBundleCreator)
    if (auto bundle = Bundle::customBundleCreator(info)) return bundle;
  if (IsRemote(location)) return std::make_shared<DownloadBundle>();
  return std::make_shared<LocalBundle>();
}

}  // namespace

std::map<std::string, std::shared_ptr<Bundle>, std::less<>>& Bundle::Cache() {
  static std::map<std::string, std::shared_ptr<Bundle>, std::less<>> cache;
  return cache;
}

std::map<std::string, kiln::Handle<kiln::AssetBundle>, std::less<>>& Bundle::AssetBundles() {
  static std::map<std::string, kiln::Handle<kiln::AssetBundle>, std::less<>> bundles;
  return bundles;
}

std::shared_ptr<Bundle> Bundle::Load(const std::string& assetPath) {
  return LoadInternal(Versions::Share(Versions::GetBundle(assetPath)), true);
}

std::shared_ptr<Bundle> Bundle::LoadAsync(const std::string& assetPath) {
  return LoadInternal(Versions::Share(Versions::GetBundle(assetPath)), false);
}

std::shared_ptr<Bundle> Bundle::LoadInternal(std::shared_ptr<const ManifestBundle> info, bool mustCompleteOnNextFrame) {
  if (!info) throw std::invalid_argument("info");
  std::shared_ptr<Bundle> bundle;
  if (auto cached = Cache().find(info->nameWithAppendHash); cached != Cache().end()) {
    bundle = cached->second;
  } else {
    // An older file of the same bundle goes; the objects taken from it stay with their users.
    if (auto older = AssetBundles().find(info->name); older != AssetBundles().end()) {
      // Say "ui" was loaded from the file "ui_1" and the record now names "ui_2": the cache
      // misses, but AssetBundles still has "ui", so the engine bundle of "ui_1" is closed before
      // the new one is created.
      if (kiln::AssetBundle* engineBundle = older->second.get()) engineBundle->Unload(false);
      AssetBundles().erase(older);
    }
    const std::string location = Versions::GetBundlePathOrURL(*info);
    bundle = Create(info, location);
    bundle->pathOrURL = location;
    // The move comes after the last use of info; from here on the record is reached through
    // bundle->info.
    bundle->info = std::move(info);
    Cache()[bundle->info->nameWithAppendHash] = bundle;
  }
  bundle->mustCompleteOnNextFrame = mustCompleteOnNextFrame;
  bundle->Loadable::Load();
  if (mustCompleteOnNextFrame) bundle->LoadImmediate();
  return bundle;
}

void Bundle::OnLoaded(kiln::AssetBundle* bundle) {
  assetBundle = bundle;
  if (!bundle) {
    // A bundle that failed to open finishes with an error and is never entered in AssetBundles.
    Finish("assetBundle == null");
    return;
  }
  AssetBundles()[info->name] = assetBundle;
  Finish();
}

void Bundle::OnUnload() {
  if (kiln::AssetBundle* engineBundle = assetBundle.get()) {
    // The entry goes only if it still refers to this engine bundle. Another file of the same
    // bundle may have taken over the name since, and erasing its entry would lose track of it.
    if (auto it = AssetBundles().find(info->name); it != AssetBundles().end() && it->second.get() == engineBundle)
      AssetBundles().erase(it);
    engineBundle->Unload(true);
  }
  assetBundle = {};
  if (info) LeaveCache(Cache(), info->nameWithAppendHash, this);
}

uint64_t Bundle::offset() const { return info ? Versions::GetOffset(*info) : 0; }

}  // namespace Strata
