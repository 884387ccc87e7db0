#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Corvid {

// Where the script loader gets text assets by asset path ("Assets/AssetBundle/lua/luapath.txt").
class TextAssetSource {
 public:
  virtual ~TextAssetSource() = default;
  // The asset's raw bytes, or nothing when there is no such asset.
  virtual std::optional<std::string> LoadText(std::string_view assetPath) = 0;

  // The source in use; by default the bundles of the resource-versioning package.
  static TextAssetSource& Current();
  static void SetCurrent(std::unique_ptr<TextAssetSource> source);
};

// Text assets out of the bundles the loaded manifests assign them to, loaded synchronously. Each asset keeps
// the reference it took: scripts stay loaded for the rest of the run.
class BundledTextAssetSource : public TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view assetPath) override;
};

// For development: the scripts are the .lua files of a folder, read as they are on disk, so an edited
// script needs no new pack. The path list is made from the folder's files in the packer's order.
class FolderTextAssetSource : public TextAssetSource {
 public:
  explicit FolderTextAssetSource(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  // The path list, a script's tree path ("Assets/AssetBundle/lua/lua_64/Logic/Hall.lua.txt"), or a plain
  // module file ("Main.lua"); paths that would leave the folder have no asset.
  std::optional<std::string> LoadText(std::string_view assetPath) override;

 private:
  std::filesystem::path m_folder;
};

}  // namespace Corvid
