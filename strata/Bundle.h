#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/AssetBundle.h"
#include "strata/Loadable.h"
#include "strata/ManifestBundle.h"

namespace Strata {

// One bundle file of a manifest, opened by the engine from the packaged or download directory or fetched
// from the server first; unloaded with every object loaded from it once no dependency set holds it.
class Bundle : public Loadable {
 public:
  using Factory = std::function<std::shared_ptr<Bundle>(const std::shared_ptr<const ManifestBundle>& info)>;

  std::shared_ptr<const ManifestBundle> info;
  kiln::Handle<kiln::AssetBundle> assetBundle;

  // Bundle file name -> bundle, from the first load until it is unloaded.
  static std::map<std::string, std::shared_ptr<Bundle>, std::less<>>& Cache();
  // Bundle name -> the engine bundle loaded for it (one file of a bundle at a time).
  static std::map<std::string, kiln::Handle<kiln::AssetBundle>, std::less<>>& AssetBundles();
  // When set and giving a bundle, it is used instead of the local and download kinds.
  static Factory customBundleCreator;

  // The bundle the manifests assign to the asset path; loaded when Load returns. Throws
  // std::invalid_argument("info") when no manifest has the path.
  static std::shared_ptr<Bundle> Load(const std::string& assetPath);
  static std::shared_ptr<Bundle> LoadAsync(const std::string& assetPath);
  // The bundle of the record (cached or new), loading; completed at once when asked to. Throws
  // std::invalid_argument("info") for no record.
  static std::shared_ptr<Bundle> LoadInternal(std::shared_ptr<const ManifestBundle> info,
                                              bool mustCompleteOnNextFrame);

  std::string TypeName() const override { return "Bundle"; }

 protected:
  // Takes the engine's bundle and finishes.
  void OnLoaded(kiln::AssetBundle* bundle);
  void OnUnload() override;
  // The engine's offset of this bundle in its file.
  uint64_t offset() const;
};

}  // namespace Strata
