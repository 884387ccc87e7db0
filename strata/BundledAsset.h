#pragma once
#include <memory>

#include "strata/Asset.h"

namespace kiln {
class AssetBundleRequest;
}

namespace Strata {

class Dependencies;

// An asset read out of its bundle once the bundle and its dependencies are loaded.
class BundledAsset : public Asset {
 public:
  std::shared_ptr<Dependencies> _dependencies;
  std::shared_ptr<kiln::AssetBundleRequest> _request;

  void LoadImmediate() override;
  std::string TypeName() const override { return "BundledAsset"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;
};

}  // namespace Strata
