/*
 * Turns a template load into a scene node and ties the lifetimes of the two together. A request
 * starts the load, follows its progress in Update and creates the node once the template is there.
 * It stays in AllObjects from Start until Destroy, which gives the template back. The scheduler's
 * pass also clears away failed requests, since they are done and never had a node.
 */
#include "strata/InstantiateObject.h"

#include <algorithm>
#include <stdexcept>

#include "base/ProcessState.h"
#include "engine/EncodedAsset.h"
#include "engine/NodeCopy.h"
#include "strata/Asset.h"
#include "strata/Updater.h"

namespace Strata {

std::vector<std::shared_ptr<InstantiateObject>>& InstantiateObject::AllObjects() {
  static std::vector<std::shared_ptr<InstantiateObject>> all;
  return all;
}

namespace {
[[maybe_unused]] const bool g_reset =
    Corvid::ProcessState::OnEngineShutdown([] { InstantiateObject::AllObjects().clear(); });
}  // namespace

std::shared_ptr<InstantiateObject> InstantiateAsync(const std::string& assetPath) {
  auto request = std::make_shared<InstantiateObject>();
  request->_path = assetPath;
  request->Start();
  return request;
}

void InstantiateObject::Start() {
  Operation::Start();
  _asset = Asset::LoadAsync(_path, kiln::AssetType::NodeTemplate);
  // The request must already be owned by a shared_ptr, as InstantiateAsync makes it, or
  // shared_from_this throws.
  AllObjects().push_back(std::static_pointer_cast<InstantiateObject>(shared_from_this()));
}

void InstantiateObject::Update() {
  if (isDone()) return;
  if (!_asset) {
    Finish("asset == null");
    return;
  }
  progress = _asset->progress;
  if (!_asset->isDone()) return;
  if (_asset->status == LoadableStatus::FailedToLoad) {
    Finish(_asset->error);
    return;
  }
  const auto* nodeTemplate = _asset->Get<kiln::EncodedAsset>();
  if (!nodeTemplate) {
    Finish("asset == null");
    return;
  }
  try {
    result = kiln::Instantiate(*nodeTemplate);
    Finish();
  } catch (const std::exception& e) {
    Finish(e.what());
  }
}

void InstantiateObject::ReleaseAsset() {
  // A failed asset gave its reference back when it completed.
  if (_asset && _asset->status != LoadableStatus::FailedToLoad) _asset->Release();
  _asset.reset();
}

void InstantiateObject::Destroy() {
  // The list may hold the last handle, so the caller needs one of its own until this method
  // returns.
  std::erase_if(AllObjects(), [this](const auto& request) { return request.get() == this; });
  if (!isDone()) {
    Finish("User Cancelled");
    ReleaseAsset();
    return;
  }
  if (kiln::Node* node = result.get()) kiln::Destroy(node);
  result = {};
  ReleaseAsset();
}

void InstantiateObject::UpdateAllObjects() {
  auto& all = AllObjects();
  for (size_t i = 0; i < all.size();) {
    if (Updater::busy()) return;
    std::shared_ptr<InstantiateObject> request = all[i];
    if (!request->isDone() || request->result) {
      ++i;
      continue;
    }
    // Once it is erased, i names the next request, and the erase inside Destroy finds nothing more
    // to remove.
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    request->Destroy();
  }
}

}  // namespace Strata
