/*
 * Loads a scene in two steps: first its dependency set, then the engine scene, started by OnUpdate
 * once the set is done, or by OnLoad itself when the load must complete at once.
 */
#include "strata/BundledScene.h"

#include "strata/Dependencies.h"

namespace Strata {

void BundledScene::OnLoad() {
  PrepareToLoad();
  _dependencies = Dependencies::Load(pathOrURL, mustCompleteOnNextFrame);
  status = LoadableStatus::DependentLoading;
  if (!mustCompleteOnNextFrame) return;
  _dependencies->LoadImmediate();
  LoadFromBundle(true);
}

void BundledScene::LoadFromBundle(bool now) {
  if (!_dependencies->assetBundle()) {
    Finish("assetBundle == null");
    return;
  }
  LoadEngineScene(now);
}

void BundledScene::OnUpdate() {
  if (status == LoadableStatus::DependentLoading) {
    // A set at 0.5 counts as 0.25 here, so the bundles alone never fill the scene's progress.
    progress = _dependencies->progress * 0.5f;
    if (_dependencies->isDone()) LoadFromBundle(false);
  }
  Scene::OnUpdate();
}

void BundledScene::OnUnload() {
  Scene::OnUnload();
  // A failed set gave its reference back when it completed.
  if (_dependencies && _dependencies->error.empty()) _dependencies->Release();
  _dependencies.reset();
}

}  // namespace Strata
