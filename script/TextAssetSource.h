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

  // The source in use; by default the files of the app package.
  static TextAssetSource& Current();
  static void SetCurrent(std::unique_ptr<TextAssetSource> source);
};

// Maps an asset path to the file of that path under the app package.
class PackageTextAssetSource : public TextAssetSource {
 public:
  explicit PackageTextAssetSource(std::filesystem::path root) : m_root(std::move(root)) {}
  // Paths that would leave the package (absolute, "..") have no asset.
  std::optional<std::string> LoadText(std::string_view assetPath) override;

 private:
  std::filesystem::path m_root;
};

}  // namespace Corvid
