/*
 * Wraps the versioning package's loads so that callers receive a handle only when its object is
 * present and its status is success. The synchronous path returns null otherwise, and the
 * asynchronous one leaves the callback uncalled. The typed getters then take the object out of a
 * handle, checking its kind.
 */
#include "assets/AssetLoadManager.h"

#include <exception>

#include "base/Debug.h"
#include "engine/EncodedAsset.h"
#include "engine/TextAsset.h"
#include "strata/Asset.h"

namespace Corvid {

namespace {
bool Loaded(const AssetLoadManager::AssetHandle& asset) {
  return asset && asset->asset && asset->status == Strata::LoadableStatus::SuccessToLoad;
}
}  // namespace

AssetLoadManager::AssetHandle AssetLoadManager::LoadAsset(const std::string& path, Type type) {
  AssetHandle asset = Strata::Asset::Load(path, type);
  if (!asset || !asset->asset) {
    Debug::Log("资源没找到");
    return nullptr;
  }
  // An object whose status is not success also gives null, but without the log line above.
  return Loaded(asset) ? asset : nullptr;
}

void AssetLoadManager::LoadAssetAsync(const std::string& path, Type type, Completed f) {
  try {
    // A failed load gives its reference back by itself.
    (void)Strata::Asset::LoadAsync(path, type, [f = std::move(f)](const AssetHandle& asset) {
      // An empty callback is allowed: the load still runs and its result is ignored.
      if (f && Loaded(asset)) f(asset);
    });
  } catch (const std::exception& e) {
    Debug::LogError(std::string("资源没找到...：") + e.what());
  }
}

kiln::TextAsset* AssetLoadManager::GetText(const AssetHandle& asset) {
  return asset ? asset->Get<kiln::TextAsset>() : nullptr;
}

kiln::EncodedAsset* AssetLoadManager::Encoded(const AssetHandle& asset, Type type) {
  kiln::EncodedAsset* object = asset ? asset->Get<kiln::EncodedAsset>() : nullptr;
  // Prefabs, textures, sprites and clips share the EncodedAsset class, so the cast alone cannot
  // tell them apart: a texture handle passed to GetSprite gives null here.
  return object && object->type() == type ? object : nullptr;
}

}  // namespace Corvid
