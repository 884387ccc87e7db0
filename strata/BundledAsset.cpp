/*
 * Loads an asset in two stages: first the bundles it depends on, then the asset itself from the
 * bundle that set provides. OnUpdate moves through the stages frame by frame, while LoadImmediate
 * does both in one call. Either way the load ends in Finish, with an error text if the bundle or
 * the asset is missing.
 */
#include "strata/BundledAsset.h"

#include "engine/AssetBundle.h"
#include "engine/AssetBundleRequest.h"
#include "strata/Dependencies.h"

namespace Strata {

void BundledAsset::OnLoad() {
  _dependencies = Dependencies::Load(pathOrURL, mustCompleteOnNextFrame);
  status = LoadableStatus::DependentLoading;
}

void BundledAsset::OnUpdate() {
  if (status == LoadableStatus::DependentLoading) {
    // Each stage covers half of the progress: dependencies at 0.5 give 0.25, and later a request
    // at 0.5 gives 0.5 + 0.25 = 0.75.
    progress = _dependencies->progress * 0.5f;
    if (!_dependencies->isDone()) return;
    kiln::AssetBundle* bundle = _dependencies->assetBundle();
    if (!bundle) {
      Finish("assetBundle == null");
      return;
    }
    _request = bundle->LoadAssetAsync(pathOrURL, type);
    // There is no return after this, so the new request is checked in the same frame and can
    // finish without waiting for another update.
    status = LoadableStatus::Loading;
  }
  if (status != LoadableStatus::Loading) return;
  progress = 0.5f + 0.5f * _request->progress();
  if (!_request->isDone()) return;
  asset = _request->asset();
  Finish(asset ? "" : "asset == null");
}

void BundledAsset::LoadImmediate() {
  if (isDone()) return;
  // The dependency set exists only after OnLoad, so a call before that ends the load with an
  // error.
  if (!_dependencies) {
    Finish("dependencies == null");
    return;
  }
  _dependencies->LoadImmediate();
  kiln::AssetBundle* bundle = _dependencies->assetBundle();
  if (!bundle) {
    Finish("dependencies.assetBundle == null");
    return;
  }
  // Loading it again gives the object an unfinished request would have given.
  asset = bundle->LoadAsset(pathOrURL, type);
  Finish(asset ? "" : "asset == null");
}

void BundledAsset::OnUnload() {
  // A failed set gave its reference back when it completed.
  if (_dependencies && _dependencies->error.empty()) _dependencies->Release();
  _dependencies.reset();
  _request.reset();
  asset = {};
  Asset::OnUnload();
}

}  // namespace Strata
