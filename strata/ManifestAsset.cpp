/*
 * Runs one manifest check in steps: OnLoad starts the version file download, OnVersionFetched
 * compares the result with the manifest copy already on disk, and OnUpdate moves the status from
 * CheckVersion through Downloading, where a download is needed, to Loading. The check itself
 * leaves the manifest in use alone; a later call to Override hands asset to Versions. The
 * temporary files, assetVersion and m_versionRead carry the outcome from the check to that call,
 * so Override belongs after the check has finished.
 */
#include "strata/ManifestAsset.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/ProcessState.h"
#include "engine/WebRequest.h"
#include "strata/Crc32.h"
#include "strata/FileNames.h"
#include "strata/Logger.h"
#include "strata/Versions.h"

namespace fs = std::filesystem;

namespace Strata {

std::function<std::shared_ptr<ManifestAsset>()> ManifestAsset::Creator;

namespace {

// Set by the app for one engine.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(ManifestAsset::Creator);

void RemoveFile(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

bool Exists(const std::string& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// -1 for a file that cannot be read.
int64_t FileSize(const std::string& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace

// OnLoad derives its paths and URLs from name and _builtin, so both are set before Load is called.
// A Creator takes no arguments, which is why the fields are filled in here and not by it.
std::shared_ptr<ManifestAsset> ManifestAsset::LoadAsync(const std::string& name, bool builtin) {
  if (name.empty()) throw std::invalid_argument("name");
  std::shared_ptr<ManifestAsset> check = Creator ? Creator() : std::make_shared<ManifestAsset>();
  check->name = name;
  check->_builtin = builtin;
  check->pathOrURL = name;
  check->Load();
  return check;
}

void ManifestAsset::OnLoad() {
  asset = std::make_shared<Manifest>(ManifestNameOf(name));
  // Set before asset is loaded from a file, because the callback runs while the manifest is being
  // read.
  if (Versions::customLoadPath) asset->onReadAsset = Versions::OnReadAsset;
  const std::string versionName = Manifest::GetVersionFile(name);
  m_url = _builtin ? Versions::GetPlayerDataURL(name) : Versions::GetDownloadURL(name);
  const std::string versionUrl = _builtin ? Versions::GetPlayerDataURL(versionName) : Versions::GetDownloadURL(versionName);
  // The subfolder keeps the packaged and the downloaded copy of the same manifest name from
  // overwriting each other.
  const std::string folder = _builtin ? "Builtin/" : "";
  m_temporaryFile = Versions::GetTemporaryPath(folder + name);
  m_temporaryVersionFile = Versions::GetTemporaryPath(folder + versionName);
  // An old version file would otherwise pass the Exists test in OnVersionFetched as if this
  // request had delivered it. The old manifest copy stays, since it may save a download.
  RemoveFile(m_temporaryVersionFile);
  Logger::I("Load {0}", versionUrl);
  m_request = kiln::WebRequest::Download(versionUrl, m_temporaryVersionFile, kiln::WebRequest::Defaults().ForDocument());
  status = LoadableStatus::CheckVersion;
}

void ManifestAsset::OnUpdate() {
  switch (status) {
    case LoadableStatus::CheckVersion:
      if (!m_request) return Finish("request == null with CheckVersion");
      // The version file accounts for the first fifth of the progress: a request at 0.5 shows as
      // 0.1.
      progress = 0.2f * m_request->progress();
      if (m_request->isDone()) OnVersionFetched();
      return;
    case LoadableStatus::Downloading:
      if (!m_request) return Finish("request == nul with Downloading");
      progress = m_request->progress() + 0.2f;
      if (!m_request->isDone()) return;
      if (std::string error = m_request->error(); !error.empty()) return Finish(error);
      m_request.reset();
      status = LoadableStatus::Loading;
      return;
    case LoadableStatus::Loading:
      // A damaged download must not pass as a good manifest.
      if (!_builtin && changed()) {
        // Builtin and unchanged manifests finish without being parsed here; Override parses a
        // builtin one through Use. The size and CRC are compared before the parse, so asset is
        // filled only from bytes that agree with the version file.
        if (std::string error = MatchVersionFile(); !error.empty()) return Finish(error);
        if (std::string error = asset->Load(m_temporaryFile); !error.empty()) return Finish(error);
      }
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
  // The cheap tests come first, because the CRC has to read the whole file. A match skips the
  // download and goes on to Loading, where changed() still decides whether the copy is parsed.
  if (Exists(m_temporaryFile) && SizeMatches(FileSize(m_temporaryFile)) && Crc32OfFile(m_temporaryFile) == assetVersion.crc) {
    Logger::I("Skip to download {0}, because nothing to update.", name);
    status = LoadableStatus::Loading;
    return;
  }
  RemoveFile(m_temporaryFile);
  // The version file says how long the manifest is: a server cannot make the client read more.
  kiln::WebRequestOptions options = kiln::WebRequest::Defaults().ForDocument();
  // A stated size of 5000 caps the body at 5000 bytes; a size of 0 leaves the default limit in
  // place.
  if (!_builtin && assetVersion.size > 0) options.maxBodyBytes = assetVersion.size;
  m_request = kiln::WebRequest::Download(m_url, m_temporaryFile, options);
  status = LoadableStatus::Downloading;
}

std::string ManifestAsset::MatchVersionFile() {
  const int64_t size = FileSize(m_temporaryFile);
  // Computed even when the size is already wrong, because the error text reports both values.
  const uint32_t crc = Crc32OfFile(m_temporaryFile);
  if (SizeMatches(size) && crc == assetVersion.crc) return {};
  // Neither kept nor ever copied: the next check fetches it again.
  RemoveFile(m_temporaryFile);
  return Debug::Format("{0} does not match its version file: size {1} (expected {2}), crc {3} (expected {4})",
                       {name, std::to_string(size), std::to_string(assetVersion.size), std::to_string(crc),
                        std::to_string(assetVersion.crc)});
}

// With an expected size of 1200, a file of 1199 bytes fails, and so does an unreadable one, which
// FileSize reports as -1.
bool ManifestAsset::SizeMatches(int64_t size) const {
  // Version files written without a size give 0: then only the CRC can be checked.
  return assetVersion.size <= 0 || size == assetVersion.size;
}

// The lookup uses asset->name, which ManifestNameOf derived from the file name, so asset must
// exist. With version 4 loaded, a fetched 5 counts as changed, while 4 or 3 does not.
bool ManifestAsset::changed() const {
  if (!m_versionRead) return false;
  auto it = Versions::NameWithManifests.find(asset->name);
  return it == Versions::NameWithManifests.end() || it->second->version < assetVersion.version;
}

// Versions sees the manifest only after a good parse. A failed Load leaves asset as it was, so the
// caller can try another file with the same object.
bool ManifestAsset::Use(const std::string& file) {
  if (std::string error = asset->Load(file); !error.empty()) {
    Logger::E("{0}", error);
    return false;
  }
  Versions::Override(asset);
  return true;
}

void ManifestAsset::Override() {
  // A failed check has nothing fit to use.
  if (!m_versionRead || !error.empty()) return;
  if (_builtin) {
    // A downloaded manifest replaces the packaged one only when strictly newer and intact.
    const std::string downloaded = Versions::GetDownloadDataPath(asset->name);
    // Without a downloaded version file this reads as version 0, which is not newer than a
    // packaged version of 0 or above.
    const ManifestVersion downloadedVersion = ManifestVersion::Load(Versions::GetDownloadDataPath(Manifest::GetVersionFile(asset->name)));
    // Use comes last because it has effects; the tests before it only read. Downloaded 7 against
    // packaged 5 is tried, 5 against 5 is not. If the downloaded file fails to parse, control
    // falls through to the packaged one.
    if (downloadedVersion.version > assetVersion.version && Exists(downloaded) &&
        Crc32OfFile(downloaded) == downloadedVersion.crc && Use(downloaded))
      return;
    Use(m_temporaryFile);
    return;
  }
  if (!changed()) return;
  auto copy = [](const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) Logger::E("Unable to copy {0} to {1}: {2}", from, to, ec.message());
    else Logger::I("Copy {0} to {1}.", from, to);
  };
  // The manifest is copied before its version file. If only the first copy succeeds, the older
  // version file no longer matches the manifest's CRC, and the builtin branch above falls back to
  // the packaged manifest.
  copy(m_temporaryFile, Versions::GetDownloadDataPath(asset->name));
  if (Exists(m_temporaryVersionFile))
    copy(m_temporaryVersionFile, Versions::GetDownloadDataPath(Manifest::GetVersionFile(asset->name)));
  Versions::Override(asset);
}

}  // namespace Strata
