/*
 * Fetches a manifest in two stages and then puts it into use. A small version file is downloaded
 * first; its CRC decides whether the manifest file left in the temporary directory can be kept or
 * must be fetched again. OnLoad() starts the first request, and repeated OnUpdate() calls move
 * status from CheckVersion through Downloading, when needed, to Loading. Override() is a separate
 * later step that hands the manifest to Versions, and it has no effect until the version file has
 * been read.
 */
#include "update/strata/ManifestAsset.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/WebRequest.h"
#include "update/strata/Crc32.h"
#include "update/strata/FileNames.h"
#include "update/strata/Logger.h"
#include "update/strata/Versions.h"

namespace fs = std::filesystem;

namespace Strata {

namespace {

// The error_code form does not throw, and the result is dropped, so a file that is already gone is
// no problem.
void RemoveFile(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// False for a directory and also when the path cannot be examined, since errors go to ec and are
// not thrown.
bool Exists(const std::string& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

}  // namespace

std::shared_ptr<ManifestAsset> ManifestAsset::LoadAsync(const std::string& name, bool builtin) {
  if (name.empty()) throw std::invalid_argument("name");
  std::shared_ptr<ManifestAsset> check = Creator ? Creator() : std::make_shared<ManifestAsset>();
  // These fields must be filled before Load(), because OnLoad() derives its addresses and
  // temporary paths from name and _builtin.
  check->name = name;
  check->_builtin = builtin;
  check->pathOrURL = name;
  check->Load();
  return check;
}

void ManifestAsset::OnLoad() {
  // The manifest gets the first part of the file name: main_ab12 gives main, while a name with a
  // single part is kept whole.
  asset = std::make_shared<Manifest>(ManifestNameOf(name));
  if (Versions::customLoadPath) asset->onReadAsset = Versions::OnReadAsset;
  const std::string versionName = Manifest::GetVersionFile(name);
  m_url = _builtin ? Versions::GetPlayerDataURL(name) : Versions::GetDownloadURL(name);
  const std::string versionUrl = _builtin ? Versions::GetPlayerDataURL(versionName) : Versions::GetDownloadURL(versionName);
  // The subfolder keeps the temporary files of a packaged manifest apart from those of a
  // downloaded one with the same name.
  const std::string folder = _builtin ? "Builtin/" : "";
  m_temporaryFile = Versions::GetTemporaryPath(folder + name);
  m_temporaryVersionFile = Versions::GetTemporaryPath(folder + versionName);
  // A version file left by an earlier run must go first, or OnVersionFetched() could find it and
  // take it for the result of this request.
  RemoveFile(m_temporaryVersionFile);
  Logger::I("Load {0}", versionUrl);
  m_request = kiln::WebRequest::Download(versionUrl, m_temporaryVersionFile);
  status = LoadableStatus::CheckVersion;
}

void ManifestAsset::OnUpdate() {
  switch (status) {
    case LoadableStatus::CheckVersion:
      if (!m_request) return Finish("request == null with CheckVersion");
      progress = 0.2f * m_request->progress();
      if (m_request->isDone()) OnVersionFetched();
      return;
    case LoadableStatus::Downloading:
      if (!m_request) return Finish("request == nul with Downloading");
      progress = m_request->progress() + 0.2f;
      if (!m_request->isDone()) return;
      // The error has to be read before the request is released. Loading is then handled by the
      // next call, not this one.
      if (std::string error = m_request->error(); !error.empty()) return Finish(error);
      m_request.reset();
      status = LoadableStatus::Loading;
      return;
    case LoadableStatus::Loading:
      // A damaged download must not pass as a good manifest.
      if (!_builtin && changed()) {
        if (std::string error = asset->Load(m_temporaryFile); !error.empty()) return Finish(error);
      }
      // A packaged manifest, or one that is not newer, finishes here unparsed; for the packaged
      // one Override() does the parsing.
      return Finish();
    default:
      return;
  }
}

void ManifestAsset::OnVersionFetched() {
  if (std::string error = m_request->error(); !error.empty()) return Finish(error);
  m_request.reset();
  if (!Exists(m_temporaryVersionFile)) return Finish("version not exist.");
  assetVersion = ManifestVersion::Load(m_temporaryVersionFile);
  m_versionRead = true;
  Logger::I("Read {0} with version {1} crc {2}", name, assetVersion.version, assetVersion.crc);
  // The whole temporary file is read to compute its CRC. A match means an earlier run already
  // fetched this content, so the Downloading step is skipped.
  if (Exists(m_temporaryFile) && Crc32OfFile(m_temporaryFile) == assetVersion.crc) {
    Logger::I("Skip to download {0}, because nothing to update.", name);
    status = LoadableStatus::Loading;
    return;
  }
  RemoveFile(m_temporaryFile);
  m_request = kiln::WebRequest::Download(m_url, m_temporaryFile);
  status = LoadableStatus::Downloading;
}

// True when no manifest is loaded under this name or the loaded one is older: with version 7
// loaded, a fetched 7 gives false and 8 gives true.
bool ManifestAsset::changed() const {
  if (!m_versionRead) return false;
  auto it = Versions::NameWithManifests.find(asset->name);
  return it == Versions::NameWithManifests.end() || it->second->version < assetVersion.version;
}

// Parses the file into asset and installs it only on success; a failure is logged and leaves
// Versions as it was.
bool ManifestAsset::Use(const std::string& file) {
  if (std::string error = asset->Load(file); !error.empty()) {
    Logger::E("{0}", error);
    return false;
  }
  Versions::Override(asset);
  return true;
}

void ManifestAsset::Override() {
  if (!m_versionRead) return;
  if (_builtin) {
    // A downloaded manifest replaces the packaged one only when strictly newer and intact.
    const std::string downloaded = Versions::GetDownloadDataPath(asset->name);
    const ManifestVersion downloadedVersion = ManifestVersion::Load(Versions::GetDownloadDataPath(Manifest::GetVersionFile(asset->name)));
    // The order matters: the cheap version test spares reading the file for its CRC, and Use()
    // comes last because it installs the manifest. If any test fails, the packaged copy below is
    // used.
    if (downloadedVersion.version > assetVersion.version && Exists(downloaded) &&
        Crc32OfFile(downloaded) == downloadedVersion.crc && Use(downloaded))
      return;
    Use(m_temporaryFile);
    return;
  }
  // Tested before Versions::Override() below, since changed() compares against the manifests
  // registered at that moment.
  if (!changed()) return;
  auto copy = [](const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // A failed copy is only logged, so the steps after it still run.
    if (ec) Logger::E("Unable to copy {0} to {1}: {2}", from, to, ec.message());
    else Logger::I("Copy {0} to {1}.", from, to);
  };
  copy(m_temporaryFile, Versions::GetDownloadDataPath(asset->name));
  if (Exists(m_temporaryVersionFile))
    copy(m_temporaryVersionFile, Versions::GetDownloadDataPath(Manifest::GetVersionFile(asset->name)));
  // Use() is not needed here: the Loading step parsed the temporary file into asset under the same
  // changed() test.
  Versions::Override(asset);
}

}  // namespace Strata
