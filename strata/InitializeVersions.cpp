/*
 * Brings manifests into use in two stages. The first operation loads the packaged settings,
 * removes manifests downloaded under another content version, copies the settings into the static
 * fields of Versions and starts one check per manifest; its Update then applies each check as it
 * finishes. The second operation waits until all its checks are done and leaves them in place, so
 * that its caller can ask what changed, apply them and finally dispose of them. Both end with
 * their checks' faults joined into one text, which is empty when nothing failed.
 */
#include "strata/InitializeVersions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "strata/FileNames.h"
#include "strata/Logger.h"
#include "strata/PlayerSettings.h"
#include "strata/Versions.h"

namespace Strata {

namespace {

// The separator depends on the output so far, so empty texts at the front add none.
std::string Joined(const std::vector<std::string>& texts, const char* separator) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

// Takes the finished checks off the list, each handed to `finished` once.
template <class F>
void TakeFinished(std::vector<std::shared_ptr<ManifestAsset>>& assets, F&& finished) {
  for (size_t i = 0; i < assets.size();) {
    if (!assets[i]->isDone()) {
      ++i;
      continue;
    }
    // The copied handle keeps the check alive after its slot is erased. The index stays, because
    // the erase moves the next check into that slot.
    auto check = assets[i];
    assets.erase(assets.begin() + static_cast<std::ptrdiff_t>(i));
    finished(*check);
  }
}

}  // namespace

void InitializeVersions::Start() {
  Operation::Start();
  Versions::InitializePaths();
  kiln::Engine* engine = kiln::Engine::Current();
  PlayerSettings settings;
  if (std::string fault = PlayerSettings::Load(engine ? &engine->resources() : nullptr, settings); !fault.empty())
    Logger::E("{0}", fault);

  if (engine) {
    kiln::SettingsStore& store = engine->settings();
    // The current version is also the default, so a missing key compares equal and goes to the
    // branch below without removing anything.
    if (store.GetString(Versions::AppVersion, settings.version) != settings.version) {
      // A new content version starts from its packaged manifests. Downloaded manifests lie under their
      // manifest names, which drop a listed name's suffix: both are removed.
      for (const std::string& name : settings.manifests) {
        for (const std::string& stored : {name, ManifestNameOf(name)}) {
          // Filled but not read: a file that cannot be removed does not stop the start.
          std::error_code ec;
          std::filesystem::remove(Versions::GetDownloadDataPath(stored), ec);
          std::filesystem::remove(Versions::GetDownloadDataPath(Manifest::GetVersionFile(stored)), ec);
        }
      }
      store.SetString(Versions::AppVersion, settings.version);
    } else if (!store.HasKey(Versions::AppVersion)) {
      // Stored on the first run too, or the first change of the content version would go unnoticed.
      store.SetString(Versions::AppVersion, settings.version);
    }
  }
  for (const AssetLocation& location : settings.assets) Versions::builtinAssets[location.name] = location;
  Versions::SimulationMode = settings.simulationMode;
  Versions::OfflineMode = settings.offlineMode;
  Versions::BinaryMode = settings.binaryMode;
  manifests = settings.manifests;
  for (const std::string& name : manifests) assets.push_back(ManifestAsset::LoadAsync(name, true));
}

void InitializeVersions::Update() {
  TakeFinished(assets, [this](ManifestAsset& check) {
    if (check.error.empty()) {
      check.Override();
      check.Release();
    } else {
      // Not released here, since Loadable::Complete already gives back the reference of a failed
      // load.
      errors.push_back(check.error);
    }
  });
  if (assets.empty()) Finish(Joined(errors, "\n"));
}

void UpdateVersions::Start() {
  Operation::Start();
  if (Versions::OfflineMode) return Finish();
  for (const std::string& name : manifests) assets.push_back(ManifestAsset::LoadAsync(name, false));
}

void UpdateVersions::Update() {
  if (!std::all_of(assets.begin(), assets.end(), [](const auto& check) { return check->isDone(); })) return;
  std::vector<std::string> unique;
  // The same fault from several checks is reported once, in the place where it first came up.
  for (const auto& check : assets)
    if (!check->error.empty() && std::find(unique.begin(), unique.end(), check->error) == unique.end())
      unique.push_back(check->error);
  Finish(Joined(unique, "\n"));
}

bool UpdateVersions::changed() const {
  return std::any_of(assets.begin(), assets.end(), [](const auto& check) { return check->changed(); });
}

std::string UpdateVersions::version() const {
  std::vector<std::string> versions;
  // Versions 3 and 12 give "3.12", in the order of the manifests.
  for (const auto& check : assets) versions.push_back(std::to_string(check->assetVersion.version));
  return Joined(versions, ".");
}

void UpdateVersions::Override() {
  if (Versions::OfflineMode) return;
  for (const auto& check : assets) check->Override();
}

void UpdateVersions::Dispose() {
  for (const auto& check : assets)
    if (check->status != LoadableStatus::Unloaded) check->Release();
  assets.clear();
}

}  // namespace Strata
