#pragma once
#include "script/TextAssetSource.h"

namespace Corvid {

// Text assets out of the bundles the loaded manifests assign them to, loaded synchronously. Each asset keeps
// the reference it took: scripts stay loaded for the rest of the run.
class BundledTextAssetSource : public TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view assetPath) override;
};

}  // namespace Corvid
