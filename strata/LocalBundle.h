#pragma once
#include <memory>

#include "strata/Bundle.h"

namespace kiln {
class AssetBundleCreateRequest;
}

namespace Strata {

// A bundle opened from a file present on this machine: packaged (maybe inside the packed data file, at its
// offset) or downloaded earlier.
class LocalBundle : public Bundle {
 public:
  void LoadImmediate() override;
  std::string TypeName() const override { return "LocalBundle"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  std::shared_ptr<kiln::AssetBundleCreateRequest> m_request;
};

}  // namespace Strata
