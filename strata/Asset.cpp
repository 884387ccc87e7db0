/*
 * Finds or creates the shared asset for a path and starts its load. Both public entries go through
 * LoadInternal, which settles the path, checks it against the manifests, keeps one cache entry per
 * path and calls the base class's Load for each request. The synchronous entry then completes the
 * asset on the spot if it is still pending. Completion runs the waiting callbacks, and unloading
 * takes the asset out of the cache.
 */
#include "strata/Asset.h"

#include <stdexcept>

#include "base/ProcessState.h"
#include "strata/BundledAsset.h"
#include "strata/LoadableHelpers.h"
#include "strata/Logger.h"
#include "strata/Versions.h"

namespace Strata {

Asset::Factory Asset::Creator;

namespace {
// Set by the app or its scripts for one engine.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(Asset::Creator);
}  // namespace

std::map<std::string, std::shared_ptr<Asset>, std::less<>>& Asset::Cache() {
  static std::map<std::string, std::shared_ptr<Asset>, std::less<>> cache;
  return cache;
}

std::shared_ptr<Asset> Asset::LoadAsync(std::string path, kiln::AssetType type, Callback completed) {
  return LoadInternal(std::move(path), type, std::move(completed), false);
}

std::shared_ptr<Asset> Asset::Load(std::string path, kiln::AssetType type) {
  auto asset = LoadInternal(std::move(path), type, {}, true);
  if (asset && !asset->isDone()) asset->LoadImmediate();
  return asset;
}

std::shared_ptr<Asset> Asset::LoadInternal(std::string path, kiln::AssetType type, Callback completed,
                                           bool mustCompleteOnNextFrame) {
  Versions::GetActualPath(path);
  if (path.empty()) throw std::invalid_argument("path");
  if (!Versions::Contains(path)) {
    Logger::E("FileNotFoundException {0}", path);
    return nullptr;
  }
  // Indexing inserts an empty entry for a new path, so a Creator that yields nothing has to have
  // it erased again. The erase also ends the life of this reference, hence the immediate return.
  std::shared_ptr<Asset>& cached = Cache()[path];
  if (!cached) {
    cached = Creator ? Creator(path, type) : std::make_shared<BundledAsset>();
    if (!cached) {
      Cache().erase(path);
      return nullptr;
    }
    cached->pathOrURL = path;
    cached->type = type;
  }
  // A pointer of our own keeps the asset valid even if the load changes the cache entry. The
  // callback is queued before Load so that it is in place however soon the load completes.
  std::shared_ptr<Asset> asset = cached;
  if (completed) asset->completed.push_back(std::move(completed));
  asset->mustCompleteOnNextFrame = mustCompleteOnNextFrame;
  asset->Loadable::Load();
  return asset;
}

void Asset::OnComplete() {
  RunCallbacksOnce(completed, std::static_pointer_cast<Asset>(shared_from_this()));
}

void Asset::OnUnload() { LeaveCache(Cache(), pathOrURL, this); }

}  // namespace Strata
