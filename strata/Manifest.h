#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strata/ManifestBundle.h"

namespace simdjson::dom {
class element;
}

namespace Strata {

// One content group's manifest in memory: its bundles, an index from every bundle name and asset path
// to its bundle, and (while SaveAssetsWithDirectory is on) an index from directories to the asset
// paths directly in them.
//
// The bundles and both indexes live in one shared block: Override hands the same block to another
// manifest, and bundle handles given to scripts keep it alive. Load and SetBundles build a new block
// and swap it in only when the whole text was good, so a failed load leaves the manifest as it was.
class Manifest {
 public:
  // Class-wide: build the directory index while manifests are read. Off by default.
  static std::atomic<bool> SaveAssetsWithDirectory;

  std::string name;
  int32_t version = 0;
  std::string appVersion;
  // Called with each asset path as a manifest is read.
  std::function<void(const std::string&)> onReadAsset;

  Manifest();
  explicit Manifest(std::string name);
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;
  Manifest(Manifest&&) noexcept = default;
  Manifest& operator=(Manifest&&) noexcept = default;

  // Reads the manifest file and rebuilds the indexes. The error text is empty on success; on failure
  // it names the file and the fault, and nothing of the manifest has changed.
  [[nodiscard]] std::string Load(const std::filesystem::path& path);
  // The same from JSON text; `origin` names the text in errors.
  [[nodiscard]] std::string Parse(std::string_view json, std::string_view origin = "manifest");
  // Replaces the bundles and rebuilds the indexes as a load does; refused like a malformed file.
  [[nodiscard]] std::string SetBundles(std::vector<ManifestBundle> bundles);

  // Takes over the other's version, appVersion, bundles and indexes (shared, not copied); the name stays.
  void Override(const Manifest& other);

  bool Contains(std::string_view assetPath) const;
  // The bundle of an asset path or bundle name; the shared empty record for added assets; else null.
  const ManifestBundle* GetBundle(std::string_view assetPath) const;
  // The bundles at the given bundle's dependency positions. Null gives none. Throws std::out_of_range
  // for a position outside this manifest's bundles (a bundle of another manifest, say).
  std::vector<const ManifestBundle*> GetDependencies(const ManifestBundle* bundle) const;
  bool IsDirectory(std::string_view path) const;
  // The asset paths directly in dir, or with recursion those in dir and every directory below it.
  std::vector<std::string> GetAssetsWithDirectory(std::string_view dir, bool recursion) const;
  // Maps the path to the shared empty record and files it under its directory.
  void AddAsset(std::string_view assetPath);

  static std::string GetVersionFile(std::string_view file);

  const std::vector<ManifestBundle>& bundles() const;
  // The record (a bundle of this manifest, or Empty) under a handle that keeps it valid after this
  // manifest is loaded again or destroyed.
  std::shared_ptr<const ManifestBundle> Share(const ManifestBundle* bundle) const;

  // The manifest file's text, as the packing side writes it.
  std::string ToJson() const;

 private:
  struct Content;
  // Reads the parsed document's records and swaps them in when all were good.
  [[nodiscard]] std::string Adopt(const simdjson::dom::element& root, std::string_view origin);
  [[nodiscard]] std::string Build(std::vector<ManifestBundle> bundles, std::string_view origin,
                                  std::shared_ptr<Content>& out) const;

  std::shared_ptr<Content> m_content;
};

}  // namespace Strata
