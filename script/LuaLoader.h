#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvid {

// The runtime's file access: reads script modules as text assets through the script path list.
class LuaLoader {
 public:
  // Becomes the process-wide file-access instance.
  LuaLoader();
  ~LuaLoader();
  LuaLoader(const LuaLoader&) = delete;
  LuaLoader& operator=(const LuaLoader&) = delete;
  static LuaLoader* Instance();

  // The script path list: relative paths inside the script tree, each ending in ".lua".
  std::vector<std::string> bundleSearchPaths;
  bool beZip = false;

  // The module's bytes, unchanged, or nothing when no asset holds it.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // The asset path that ReadFile reads for the module.
  std::string AssetPathOf(std::string_view name) const;
};

}  // namespace Corvid
