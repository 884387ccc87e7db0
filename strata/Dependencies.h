#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "strata/Loadable.h"

namespace kiln {
class AssetBundle;
}

namespace Strata {

class Bundle;

// The bundles an asset path needs: its own bundle first, then the bundles that one depends on.
class Dependencies : public Loadable {
 public:
  std::vector<std::shared_ptr<Bundle>> bundles;
  std::shared_ptr<Bundle> mainBundle;

  // Asset path -> dependency set, from the first load until it is unloaded.
  static std::map<std::string, std::shared_ptr<Dependencies>, std::less<>>& Cache();

  // The set of the path (cached or new), loading.
  static std::shared_ptr<Dependencies> Load(const std::string& path, bool mustCompleteOnNextFrame);

  // The main bundle's engine bundle, or null.
  kiln::AssetBundle* assetBundle() const;

  void LoadImmediate() override;
  std::string TypeName() const override { return "Dependencies"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;
};

}  // namespace Strata
