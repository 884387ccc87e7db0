#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AssetType.h"
#include "engine/Object.h"
#include "strata/Loadable.h"

namespace Strata {

// An asset taken by its asset path ("Assets/Config/config.xml") out of the bundle the manifests assign
// to it, shared by every caller of the same path and counted like every loadable.
class Asset : public Loadable {
 public:
  using Callback = std::function<void(const std::shared_ptr<Asset>&)>;
  using Factory = std::function<std::shared_ptr<Asset>(const std::string& path, kiln::AssetType type)>;

  kiln::Handle<kiln::Object> asset;
  kiln::AssetType type = kiln::AssetType::Any;
  // Run once when the load completes, then dropped.
  std::vector<Callback> completed;

  // Asset path -> asset, from the first load until it is unloaded.
  static std::map<std::string, std::shared_ptr<Asset>, std::less<>>& Cache();
  // Makes the assets; a BundledAsset when unset.
  static Factory Creator;

  // None, with "FileNotFoundException <path>" logged, when no loaded manifest has the path. Throws
  // std::invalid_argument("path") for an empty path.
  static std::shared_ptr<Asset> LoadAsync(std::string path, kiln::AssetType type, Callback completed = {});
  // The same, loaded (or failed) when it returns; its callbacks still run on the next update.
  static std::shared_ptr<Asset> Load(std::string path, kiln::AssetType type);

  template <class T>
  T* Get() const {
    return dynamic_cast<T*>(asset.get());
  }

  std::string TypeName() const override { return "Asset"; }

 protected:
  void OnComplete() override;
  // A caller that gives up before the end is not called; a failed load still calls its callers.
  void OnUnused() override {
    if (!isDone()) completed.clear();
  }
  void OnUnload() override;

 private:
  static std::shared_ptr<Asset> LoadInternal(std::string path, kiln::AssetType type, Callback completed,
                                             bool mustCompleteOnNextFrame);
};

}  // namespace Strata
