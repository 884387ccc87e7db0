#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "strata/AssetLocation.h"

namespace kiln {
class Resources;
}

namespace Strata {

// The packaged settings record: the manifests and bundles that ship inside the app and the package's
// modes. Kept in the app package as the built-in resource "PlayerSettings" (Resources/PlayerSettings.json).
struct PlayerSettings {
  static constexpr const char* kResourceName = "PlayerSettings";

  std::vector<AssetLocation> assets;   // bundles shipped inside the app
  std::vector<std::string> manifests;  // packaged manifest file names, in load order
  bool offlineMode = false;
  bool binaryMode = false;
  bool simulationMode = false;
  std::string version;  // the app's content version

  // Reads the record from the built-in resources; a missing resource (or no resources) gives the
  // defaults. Returns the fault of a damaged record, empty otherwise; out then holds the defaults.
  [[nodiscard]] static std::string Load(kiln::Resources* resources, PlayerSettings& out);
  // From JSON text; members missing keep their defaults. Manifest and bundle file names must be safe
  // relative names (they become paths under the bundle directories).
  [[nodiscard]] static std::string Parse(std::string_view json, PlayerSettings& out);
  std::string ToJson() const;

  bool operator==(const PlayerSettings&) const = default;
};

}  // namespace Strata
