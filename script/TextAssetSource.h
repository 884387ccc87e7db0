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

  using Factory = std::unique_ptr<TextAssetSource> (*)();
  // The source in use: the one set last, else one made by the default factory (the shell's registration
  // gives the bundles of the resource-versioning package), else none that has any asset.
  static TextAssetSource& Current();
  // A null source goes back to the default.
  static void SetCurrent(std::unique_ptr<TextAssetSource> source);
  static void SetDefault(Factory factory);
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
