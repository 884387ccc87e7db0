/*
 * Holds the package's shared static state and builds the paths and addresses derived from it.
 * InitializePaths has to run with an engine present before the getters are of use, because they
 * only join its stored directories, protocol and platform name with a file name. The short-name
 * table is filled by OnReadAsset and read by GetActualPath. No lock guards this state.
 */
#include "strata/Versions.h"

#include "base/ProcessState.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "strata/Logger.h"
#include "strata/Utility.h"

namespace Strata {

// Statics of one file are initialised in the order they are defined, so these must stay above
// g_restored, which is handed them.
std::atomic<bool> Logger::Loggable{true};
std::function<std::string(const std::string&)> Versions::CustomDownloadURL;
std::function<std::string(const std::string&)> Versions::customLoadPath;
std::map<std::string, std::string, std::less<>> Versions::NameWithPaths;
std::string Versions::PlayerDataPath;
std::string Versions::DownloadDataPath;
std::string Versions::DownloadURL;
std::string Versions::LocalProtocol;
std::string Versions::PlatformName;
bool Versions::SimulationMode = false;
bool Versions::OfflineMode = false;
bool Versions::BinaryMode = false;
std::vector<std::shared_ptr<Manifest>> Versions::Manifests;
std::map<std::string, std::shared_ptr<Manifest>, std::less<>> Versions::NameWithManifests;
std::map<std::string, AssetLocation, std::less<>> Versions::builtinAssets;
std::map<std::string, std::string, std::less<>> Versions::BundleWithPathOrUrLs;

namespace {
// Paths, modes, hooks and the loaded manifests are set up for each engine (the hooks may be script functions).
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    Versions::CustomDownloadURL, Versions::customLoadPath, Versions::NameWithPaths, Versions::PlayerDataPath,
    Versions::DownloadDataPath, Versions::DownloadURL, Versions::LocalProtocol, Versions::PlatformName,
    Versions::SimulationMode, Versions::OfflineMode, Versions::BinaryMode, Versions::Manifests,
    Versions::NameWithManifests, Versions::builtinAssets, Versions::BundleWithPathOrUrLs, Logger::Loggable);
}  // namespace

void Versions::InitializePaths() {
  kiln::Engine* engine = kiln::Engine::Current();
  // Without an engine the earlier values stay as they were.
  if (!engine) return;
  PlatformName = Utility::GetPlatformName();
  // Derived from PlatformName, so that has to be set first.
  LocalProtocol = LocalProtocolFor(PlatformName);
  PlayerDataPath = engine->application().streamingAssetsPath() + "/" + Utility::buildPath;
  DownloadDataPath = engine->application().persistentDataPath() + "/" + Utility::buildPath;
}

// An iOS path begins with a slash, so two slashes here make three in the address; a Windows path
// begins with a drive letter and needs all three. On other platforms the path is used as it
// stands.
std::string Versions::LocalProtocolFor(const std::string& platform) {
  if (platform == "iOS") return "file://";
  if (platform == "Windows") return "file:///";
  return {};
}

std::string Versions::GetPlayerDataPath(const std::string& file) { return PlayerDataPath + "/" + file; }

std::string Versions::GetPlayerDataURL(const std::string& file) { return LocalProtocol + PlayerDataPath + "/" + file; }

// Even a mere lookup, such as the one in IsDownloaded, may create the directory. A failure to
// create it is not reported here and shows when the file is opened.
std::string Versions::GetDownloadDataPath(const std::string& file) {
  std::string path = DownloadDataPath + "/" + file;
  Utility::CreateDirectoryIfNecessary(path);
  return path;
}

std::string Versions::GetTemporaryPath(const std::string& file) {
  kiln::Engine* engine = kiln::Engine::Current();
  std::string path = (engine ? engine->application().temporaryCachePath() : std::string()) + "/" + file;
  Utility::CreateDirectoryIfNecessary(path);
  return path;
}

// The hook is asked first. No separator is put after DownloadURL, so it must end in one: "base/"
// with "Android" and "a.bundle" gives "base/Android/a.bundle".
std::string Versions::GetDownloadURL(const std::string& file) {
  if (CustomDownloadURL) {
    std::string custom = CustomDownloadURL(file);
    if (!custom.empty()) return custom;
  }
  return DownloadURL + PlatformName + "/" + file;
}

void Versions::OnReadAsset(const std::string& assetPath) {
  if (!customLoadPath) return;
  std::string shortName = customLoadPath(assetPath);
  if (shortName.empty()) return;
  // try_emplace leaves an existing entry alone, so a name keeps its meaning once given. Reading
  // the same path again is silent; only a different path warns. The message uses it->first because
  // shortName may have been moved from.
  auto [it, added] = NameWithPaths.try_emplace(std::move(shortName), assetPath);
  if (!added && it->second != assetPath) Logger::W("{0} already exist {1}", it->first, it->second);
}

// Replaces the path in place and looks up once: the result is not itself treated as a short name.
void Versions::GetActualPath(std::string& path) {
  if (auto it = NameWithPaths.find(path); it != NameWithPaths.end()) path = it->second;
}

}  // namespace Strata
