#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/Singleton.h"
#include "engine/AssetType.h"

namespace kiln {
class EncodedAsset;
class TextAsset;
}  // namespace kiln

namespace Strata {
class Asset;
}

namespace Corvid {

// The plain asset facade: loads through the versioning package and hands the scripts the asset handles
// themselves. Every load that yields a handle adds one reference to it, which the caller gives back
// (Release); nothing is tracked here.
class AssetLoadManager : public Singleton1<AssetLoadManager>, public std::enable_shared_from_this<AssetLoadManager> {
 public:
  using AssetHandle = std::shared_ptr<Strata::Asset>;
  using Completed = std::function<void(const AssetHandle&)>;

  // Loaded now: the handle, or none ("资源没找到" logged when there is no loaded object).
  AssetHandle LoadAsset(const std::string& path, kiln::AssetType type);
  // Calls f with the handle once it has loaded; never for a failed load. A load that cannot start logs
  // "资源没找到...：" + why.
  void LoadAssetAsync(const std::string& path, kiln::AssetType type, Completed f);

  AssetHandle LoadPrefab(const std::string& path) { return LoadAsset(path, kiln::AssetType::NodeTemplate); }
  AssetHandle LoadTexture(const std::string& path) { return LoadAsset(path, kiln::AssetType::Texture); }
  AssetHandle LoadSpite(const std::string& path) { return LoadAsset(path, kiln::AssetType::Sprite); }
  AssetHandle LoadText(const std::string& path) { return LoadAsset(path, kiln::AssetType::Text); }
  AssetHandle LoadMaterial(const std::string& path) { return LoadAsset(path, kiln::AssetType::Material); }
  AssetHandle LoadAudioClip(const std::string& path) { return LoadAsset(path, kiln::AssetType::AudioClip); }
  AssetHandle LoadVideoClip(const std::string& path) { return LoadAsset(path, kiln::AssetType::VideoClip); }

  void LoadAsyncPrefab(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::NodeTemplate, std::move(f));
  }
  void LoadAsyncTexture(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::Texture, std::move(f));
  }
  void LoadAsyncSprite(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::Sprite, std::move(f));
  }
  void LoadAsyncText(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::Text, std::move(f));
  }
  void LoadAsyncAudioClip(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::AudioClip, std::move(f));
  }
  void LoadAsyncVideoClip(const std::string& path, Completed f) {
    LoadAssetAsync(path, kiln::AssetType::VideoClip, std::move(f));
  }

  // The handle's loaded object when it is of that kind, else none.
  static kiln::EncodedAsset* GetPrefab(const AssetHandle& asset) {
    return Encoded(asset, kiln::AssetType::NodeTemplate);
  }
  static kiln::EncodedAsset* GetTexture(const AssetHandle& asset) { return Encoded(asset, kiln::AssetType::Texture); }
  static kiln::EncodedAsset* GetSprite(const AssetHandle& asset) { return Encoded(asset, kiln::AssetType::Sprite); }
  static kiln::TextAsset* GetText(const AssetHandle& asset);
  static kiln::EncodedAsset* GetMaterial(const AssetHandle& asset) { return Encoded(asset, kiln::AssetType::Material); }
  static kiln::EncodedAsset* GetAudioClip(const AssetHandle& asset) {
    return Encoded(asset, kiln::AssetType::AudioClip);
  }
  static kiln::EncodedAsset* GetVideo(const AssetHandle& asset) { return Encoded(asset, kiln::AssetType::VideoClip); }

 private:
  static kiln::EncodedAsset* Encoded(const AssetHandle& asset, kiln::AssetType type);
};

}  // namespace Corvid
