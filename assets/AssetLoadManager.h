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
  using Type = kiln::AssetType;

  // Loaded now: the handle, or none ("资源没找到" logged when there is no loaded object).
  [[nodiscard]] AssetHandle LoadAsset(const std::string& path, Type type);
  // Calls f with the handle once it has loaded; never for a failed load. A load that cannot start logs
  // "资源没找到...：" + why.
  void LoadAssetAsync(const std::string& path, Type type, Completed f);

  [[nodiscard]] AssetHandle LoadPrefab(const std::string& path) { return LoadAsset(path, Type::NodeTemplate); }
  [[nodiscard]] AssetHandle LoadTexture(const std::string& path) { return LoadAsset(path, Type::Texture); }
  [[nodiscard]] AssetHandle LoadSpite(const std::string& path) { return LoadAsset(path, Type::Sprite); }
  [[nodiscard]] AssetHandle LoadText(const std::string& path) { return LoadAsset(path, Type::Text); }
  [[nodiscard]] AssetHandle LoadMaterial(const std::string& path) { return LoadAsset(path, Type::Material); }
  [[nodiscard]] AssetHandle LoadAudioClip(const std::string& path) { return LoadAsset(path, Type::AudioClip); }
  [[nodiscard]] AssetHandle LoadVideoClip(const std::string& path) { return LoadAsset(path, Type::VideoClip); }

  void LoadAsyncPrefab(const std::string& path, Completed f) { LoadAssetAsync(path, Type::NodeTemplate, std::move(f)); }
  void LoadAsyncTexture(const std::string& path, Completed f) { LoadAssetAsync(path, Type::Texture, std::move(f)); }
  void LoadAsyncSprite(const std::string& path, Completed f) { LoadAssetAsync(path, Type::Sprite, std::move(f)); }
  void LoadAsyncText(const std::string& path, Completed f) { LoadAssetAsync(path, Type::Text, std::move(f)); }
  void LoadAsyncAudioClip(const std::string& path, Completed f) { LoadAssetAsync(path, Type::AudioClip, std::move(f)); }
  void LoadAsyncVideoClip(const std::string& path, Completed f) { LoadAssetAsync(path, Type::VideoClip, std::move(f)); }

  // The handle's loaded object when it is of that kind, else none.
  static kiln::EncodedAsset* GetPrefab(const AssetHandle& asset) { return Encoded(asset, Type::NodeTemplate); }
  static kiln::EncodedAsset* GetTexture(const AssetHandle& asset) { return Encoded(asset, Type::Texture); }
  static kiln::EncodedAsset* GetSprite(const AssetHandle& asset) { return Encoded(asset, Type::Sprite); }
  static kiln::TextAsset* GetText(const AssetHandle& asset);
  static kiln::EncodedAsset* GetMaterial(const AssetHandle& asset) { return Encoded(asset, Type::Material); }
  static kiln::EncodedAsset* GetAudioClip(const AssetHandle& asset) { return Encoded(asset, Type::AudioClip); }
  static kiln::EncodedAsset* GetVideo(const AssetHandle& asset) { return Encoded(asset, Type::VideoClip); }

 private:
  static kiln::EncodedAsset* Encoded(const AssetHandle& asset, Type type);
};

}  // namespace Corvid
