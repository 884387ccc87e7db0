/*
 * Runs the start-up as one coroutine: it installs the path hooks, awaits the package's
 * initialisation, optionally updates the manifests, and then loads the next scene. Each awaited
 * operation ends before the next begins, so later steps can use its results.
 */
#include "strata/example/Startup.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "strata/InitializeVersions.h"
#include "strata/Logger.h"
#include "strata/Scene.h"
#include "strata/Versions.h"

namespace Strata::Example {

namespace {

const char* StatusName(OperationStatus status) {
  switch (status) {
    case OperationStatus::Idle: return "Idle";
    case OperationStatus::Processing: return "Processing";
    case OperationStatus::Success: return "Success";
    case OperationStatus::Failed: return "Failed";
  }
  return "";
}

std::vector<std::string> SplitKeys(const std::string& keys) {
  std::vector<std::string> out;
  std::stringstream in(keys);
  // Empty pieces are dropped because an empty key would be found in every path; "Scenes,,Prefabs"
  // gives two keys.
  for (std::string key; std::getline(in, key, ',');)
    if (!key.empty()) out.push_back(key);
  return out;
}

}  // namespace

void Startup::Start() { StartTask(Run()); }

// Copied on each update, so a change to the field while running takes effect.
void Startup::Update() { Logger::Loggable = loggable; }

void Startup::InstallShortNames() const {
  const auto mode = static_cast<LoadMode>(loadMode);
  if (mode != LoadMode::LoadByName && mode != LoadMode::LoadByNameWithoutExtension) return;
  // The keys are split once and captured by value, so the hook does not refer back to this
  // component. With the key "Prefabs", "Assets/Prefabs/Hero.kiln" becomes "Hero.kiln" by name and
  // "Hero" without extension; a path containing no key gives an empty string.
  Versions::customLoadPath = [keys = SplitKeys(loadKeys), mode](const std::string& path) -> std::string {
    for (const std::string& key : keys) {
      if (path.find(key) == std::string::npos) continue;
      const std::filesystem::path file(path);
      return (mode == LoadMode::LoadByName ? file.filename() : file.stem()).string();
    }
    return {};
  };
}

kiln::Task Startup::Run() {
  kiln::Engine& engine = *kiln::Engine::Current();
  InstallShortNames();
  // This coroutine still runs while the next scene loads, so its node has to survive the change.
  engine.scenes().DontDestroyOnLoad(node());
  Versions::CustomDownloadURL = [](const std::string& file) {
    return file.ends_with("arts") ? file + "arts_hash" : std::string();
  };

  auto initialize = Versions::InitializeAsync();
  co_await *initialize;
  Logger::I("Initialize: {0}", StatusName(initialize->status));
  Versions::DownloadURL = downloadURL;
  Logger::I("API Version: {0}", Versions::APIVersion);
  Logger::I("Manifests Version: {0}", Versions::ManifestsVersion());
  Logger::I("PlayerDataPath: {0}", Versions::PlayerDataPath);
  Logger::I("DownloadDataPath: {0}", Versions::DownloadDataPath);
  Logger::I("DownloadURL: {0}", Versions::DownloadURL);

  if (autoUpdate && !Versions::OfflineMode) {
    auto update = Versions::UpdateAsync(initialize->manifests);
    co_await *update;
    // Override is called only after success. A failed update is disposed without it, and the
    // start-up still goes on to the next scene.
    if (update->status == OperationStatus::Success) {
      update->Override();
      Logger::I("Success to update versions with version: {0}", Versions::ManifestsVersion());
    }
    update->Dispose();
  }

  auto scene = Scene::LoadAsync(nextScene);
  co_await *scene;
}

}  // namespace Strata::Example
