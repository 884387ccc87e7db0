#pragma once
#include <functional>
#include <memory>
#include <string>

#include "strata/Loadable.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"

namespace kiln {
class WebRequest;
}

namespace Strata {

// The check of one manifest, packaged or on the server: fetches its version file, fetches the manifest
// only when the copy already fetched does not match, and (through Override) puts the newest intact
// manifest in use.
class ManifestAsset : public Loadable {
 public:
  std::string name;  // the manifest's file name as listed
  bool _builtin = false;
  std::shared_ptr<Manifest> asset;
  ManifestVersion assetVersion;

  // Makes the instances; a plain new one by default.
  static std::function<std::shared_ptr<ManifestAsset>()> Creator;

  // A new check, loading. Throws std::invalid_argument("name") for an empty name.
  static std::shared_ptr<ManifestAsset> LoadAsync(const std::string& name, bool builtin);

  // A version file was read and it is newer than the loaded manifest of this name (or there is none).
  bool changed() const;
  // Puts the checked manifest in use (see the class comment); nothing before a version file was read.
  void Override();

  std::string TypeName() const override { return "ManifestAsset"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;

 private:
  void OnVersionFetched();
  // Empty when the fetched manifest has the size and CRC its version file gives; otherwise the error, and
  // the fetched copy is gone.
  std::string MatchVersionFile();
  bool SizeMatches(int64_t size) const;
  // Reads a manifest file into `asset` and hands it to the package; false (logged) when it is damaged.
  bool Use(const std::string& file);

  std::shared_ptr<kiln::WebRequest> m_request;
  std::string m_url, m_temporaryFile, m_temporaryVersionFile;
  bool m_versionRead = false;
};

}  // namespace Strata
