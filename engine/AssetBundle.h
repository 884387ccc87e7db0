#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AssetType.h"
#include "engine/Object.h"

namespace kiln {

class AssetBundleCreateRequest;
class AssetBundleRequest;
namespace detail {
class BundleArchive;
}

// A bundle of assets: a zip archive whose entries are the assets under their full asset paths; the type of
// each follows its extension and the first entry is the main asset. Bundles are opened, used and unloaded on
// the frame thread; only the reading of files is done on the bundle worker.
//
// A loaded bundle belongs to the process-wide list until it is unloaded. The same file at the same offset
// cannot be loaded twice at once: the second load fails (with an error naming the file) and the first
// bundle stays as it is. Failures never throw: the synchronous calls log one error and return null, the
// requests finish with an error text and log nothing (their owner decides what to report).
class AssetBundle : public Object {
 public:
  // Opens the archive that begins `offset` bytes into the file (several bundles may share one file, each at
  // its own offset); null, with the error logged, when it cannot be used.
  [[nodiscard]] static AssetBundle* LoadFromFile(const std::filesystem::path& path, uint64_t offset = 0);
  // The same without the log line: null with the reason in `error`, for a caller that reports it its own way.
  [[nodiscard]] static AssetBundle* LoadFromFile(const std::filesystem::path& path, uint64_t offset, std::string& error);
  // The same on the bundle worker; the request is done on the frame thread, in a later frame.
  [[nodiscard]] static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path,
                                                                                  uint64_t offset = 0);
  // In the order they were loaded.
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);
  // Frees the objects that bundles unloaded without their objects left behind and that no handle refers to
  // any more; returns how many went.
  static size_t UnloadUnusedAssets();

  ~AssetBundle() override;

  // By full asset path, file name, or file name without extension; case-insensitive.
  bool Contains(std::string_view name) const;
  // Full asset paths of every entry, in archive order.
  std::vector<std::string> GetAllAssetNames() const;
  // The scene entries among them.
  std::vector<std::string> GetAllScenePaths() const;
  // Empty for a bundle without assets.
  const std::string& mainAssetName() const;
  // The text of the scene entry at a path GetAllScenePaths gives, read now for a scene load (no object is
  // kept for it); throws std::runtime_error naming the bundle and the entry when it cannot be read.
  std::string ReadSceneText(std::string_view scenePath) const;

  // The asset as the type (Any: the type its extension gives). Loading it again gives the same object; an
  // image loaded as a texture and as a sprite gives two. Text kinds give a TextAsset, materials a Material
  // (the textures it names by path come from this bundle), the other kinds an EncodedAsset holding the file's
  // bytes. Null, with the error logged, when the name is unknown, the entry is not of the type, it cannot be
  // read, or it is a malformed material.
  Object* LoadAsset(std::string_view name, AssetType type = AssetType::Any);
  Object* LoadMainAsset() { return LoadAsset(mainAssetName()); }
  [[nodiscard]] std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                                   AssetType type = AssetType::Any);

  // Takes the bundle out of the list and frees it: handles to it read as missing when this returns. With
  // true, every object loaded from it is destroyed too (their handles read as missing); with false they stay
  // usable, held until UnloadUnusedAssets finds them unused. Requests still reading from it finish with an
  // error.
  void Unload(bool unloadAllLoadedObjects);

  const std::filesystem::path& path() const { return m_path; }
  uint64_t offset() const { return m_offset; }

 private:
  friend class AssetBundleCreateRequest;
  friend class AssetBundleRequest;
  struct Identity {
    std::string file;  // the file's canonical path
    uint64_t offset = 0;
    bool operator==(const Identity&) const = default;
  };
  AssetBundle(std::filesystem::path path, uint64_t offset, Identity identity,
              std::shared_ptr<detail::BundleArchive> archive);
  static Identity IdentityOf(const std::filesystem::path& path, uint64_t offset);
  static AssetBundle* FindLoaded(const Identity& identity);
  static constexpr const char* kAlreadyLoaded = "it is already loaded (unload that bundle first)";
  static std::string OpenFailure(const std::filesystem::path& path, uint64_t offset, const std::string& reason);
  // Adds an opened archive to the list; null, with the error set, when its file is loaded already.
  static AssetBundle* Register(const std::filesystem::path& path, uint64_t offset, const Identity& identity,
                               std::shared_ptr<detail::BundleArchive> archive, std::string& error);
  // The object for an entry read as a type: the one loaded before, or a new one made from the bytes; null,
  // with the error set, when the bytes do not make one (a malformed material).
  Object* Adopt(uint64_t entryIndex, AssetType type, std::string bytes, std::string& error);
  // LoadAsset without the log line: null with the error set.
  Object* LoadQuietly(std::string_view name, AssetType type, std::string& error);
  Object* Loaded(uint64_t entryIndex, AssetType type) const;
  void LogError(const std::string& text) const;

  std::filesystem::path m_path;
  uint64_t m_offset;
  Identity m_identity;
  std::shared_ptr<detail::BundleArchive> m_archive;
  std::map<std::pair<uint64_t, AssetType>, std::unique_ptr<Object>> m_loaded;
};

}  // namespace kiln
