/*
 * Keeps one shared set per asset path and treats its bundles as a single loadable. Load finds or
 * creates the set, OnLoad asks Versions for the path's bundles and starts them, and OnUpdate folds
 * their progress and errors into the set's own. OnUnload hands the bundle references back and
 * takes the set out of the cache.
 */
#include "strata/Dependencies.h"

#include "strata/Bundle.h"
#include "strata/LoadableHelpers.h"
#include "strata/Versions.h"

namespace Strata {

std::map<std::string, std::shared_ptr<Dependencies>, std::less<>>& Dependencies::Cache() {
  static std::map<std::string, std::shared_ptr<Dependencies>, std::less<>> cache;
  return cache;
}

std::shared_ptr<Dependencies> Dependencies::Load(const std::string& path, bool mustCompleteOnNextFrame) {
  std::shared_ptr<Dependencies>& cached = Cache()[path];
  if (!cached) {
    cached = std::make_shared<Dependencies>();
    cached->pathOrURL = path;
  }
  std::shared_ptr<Dependencies> set = cached;
  set->mustCompleteOnNextFrame = mustCompleteOnNextFrame;
  // Qualified because the static Load of this class hides the inherited one.
  set->Loadable::Load();
  return set;
}

kiln::AssetBundle* Dependencies::assetBundle() const { return mainBundle ? mainBundle->assetBundle.get() : nullptr; }

void Dependencies::OnLoad() {
  const ManifestBundle* main = nullptr;
  std::vector<const ManifestBundle*> dependencies;
  if (!Versions::GetDependencies(pathOrURL, main, dependencies)) {
    Finish("Dependencies not found");
    return;
  }
  if (!main) {
    Finish("info == null");
    return;
  }
  mainBundle = Bundle::LoadInternal(Versions::Share(main), mustCompleteOnNextFrame);
  bundles.push_back(mainBundle);
  for (const ManifestBundle* dependency : dependencies)
    bundles.push_back(Bundle::LoadInternal(Versions::Share(dependency), mustCompleteOnNextFrame));
}

void Dependencies::OnUpdate() {
  if (status != LoadableStatus::Loading) return;
  float sum = 0;
  bool allDone = true;
  for (const auto& bundle : bundles) {
    if (!bundle->error.empty()) {
      // One failed bundle fails the whole set at once, even while others are still loading.
      Finish(bundle->error);
      return;
    }
    sum += bundle->progress;
    allDone = allDone && bundle->isDone();
  }
  // Two bundles at 1.0 and 0.5 give 1.5 / 2 * 0.5 = 0.375.
  progress = bundles.empty() ? 0 : sum / static_cast<float>(bundles.size()) * 0.5f;
  if (allDone) Finish(assetBundle() ? "" : "assetBundle == null");
}

void Dependencies::LoadImmediate() {
  if (isDone()) return;
  for (const auto& bundle : bundles) bundle->LoadImmediate();
  // Gathers the bundles' results now rather than at the next update, for callers that go on to use
  // the set in the same call.
  OnUpdate();
}

void Dependencies::OnUnload() {
  // A failed bundle gave its reference back when it completed.
  for (const auto& bundle : bundles)
    if (bundle->error.empty()) bundle->Release();
  bundles.clear();
  mainBundle.reset();
  LeaveCache(Cache(), pathOrURL, this);
}

}  // namespace Strata
