/*
 * Drives loadables through their life by two shared lists. Load counts a reference and queues the
 * object in Loading, where the scheduler's pass updates it and, once it is done, takes it off and
 * completes it. The release that brings the count to zero queues it in Unused, where the same pass
 * unloads it. A failed load is released by Complete, so whoever asked for it must not release it
 * again. Engine shutdown empties both lists and the caches.
 */
#include "strata/Loadable.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/ProcessState.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "strata/Asset.h"
#include "strata/Bundle.h"
#include "strata/Dependencies.h"
#include "strata/Logger.h"
#include "strata/RawAsset.h"
#include "strata/Scene.h"
#include "strata/Updater.h"

namespace Strata {

namespace {

int64_t FrameCount() {
  kiln::Engine* engine = kiln::Engine::Current();
  return engine ? engine->time().frameCount() : 0;
}

void Remove(std::vector<std::shared_ptr<Loadable>>& list, const Loadable* item) {
  list.erase(std::remove_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; }), list.end());
}

}  // namespace

std::vector<std::shared_ptr<Loadable>>& Loadable::Loading() {
  static std::vector<std::shared_ptr<Loadable>> loading;
  return loading;
}

std::vector<std::shared_ptr<Loadable>>& Loadable::Unused() {
  static std::vector<std::shared_ptr<Loadable>> unused;
  return unused;
}

namespace {
// What is loading or kept unused, and every cache, belong to the engine that loaded them.
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] {
  Loadable::Loading().clear();
  Loadable::Unused().clear();
  Loadable::ClearAllCaches();
});
}  // namespace

void Loadable::Load() {
  // Loaded earlier and held by nobody, it may be waiting in Unused; taking it out keeps the next
  // pass from unloading it.
  if (status != LoadableStatus::Wait && refer.count < 1) Remove(Unused(), this);
  refer.Retain();
  // Three calls make three entries and so three completions. If the load fails, each completion
  // gives back one reference and the count goes from 3 to 0.
  Loading().push_back(shared_from_this());
  if (status != LoadableStatus::Wait) return;
  Logger::I("Load {0} {1}.", TypeName(), pathOrURL);
  progress = 0;
  status = LoadableStatus::Loading;
  m_started = std::chrono::steady_clock::now();
  m_startFrame = FrameCount();
  OnLoad();
}

void Loadable::Release() {
  // Keeps the count from going below zero and the object from being queued as unused a second
  // time.
  if (refer.count <= 0) {
    Logger::W("Release {0} {1}.", TypeName(), std::filesystem::path(pathOrURL).filename().string());
    return;
  }
  refer.Release();
  if (refer.count > 0) return;
  Unused().push_back(shared_from_this());
  OnUnused();
}

void Loadable::Unload() {
  if (status == LoadableStatus::Unloaded) return;
  Logger::I("Unload {0} {1}.", TypeName(), pathOrURL);
  OnUnload();
  status = LoadableStatus::Unloaded;
}

void Loadable::Finish(const std::string& errorCode) {
  error = errorCode;
  status = error.empty() ? LoadableStatus::SuccessToLoad : LoadableStatus::FailedToLoad;
  progress = 1;
}

void Loadable::Complete() {
  if (status == LoadableStatus::FailedToLoad) {
    Logger::E("Unable to load {0} {1} with error: {2}", TypeName(), pathOrURL, error);
    Release();
  }
  // Once a time above zero is stored, later completions of the same object leave the figures
  // alone.
  if (elapsed == 0) {
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
    frames = static_cast<int>(FrameCount() - m_startFrame);
  }
  OnComplete();
}

void Loadable::LoadImmediate() { throw std::logic_error(TypeName() + " cannot be loaded immediately"); }

void Loadable::UpdateLoadingAndUnused() {
  auto& loading = Loading();
  for (size_t i = 0; i < loading.size();) {
    // Returning here skips the unused pass as well, so loading has the first claim on the frame.
    if (Updater::busy()) return;
    // Update and Complete may queue more loads and so move the list's storage, hence the index and
    // an own handle instead of a reference into the list.
    std::shared_ptr<Loadable> item = loading[i];
    item->Update();
    if (!item->isDone()) {
      ++i;
      continue;
    }
    loading.erase(loading.begin() + static_cast<std::ptrdiff_t>(i));
    item->Complete();
  }
  // Scenes being loaded or unloaded may still want what would be unloaded now.
  if (Scene::InTransition()) return;
  auto& unused = Unused();
  for (size_t i = 0; i < unused.size();) {
    if (Updater::busy()) return;
    std::shared_ptr<Loadable> item = unused[i];
    // Released while still loading: it waits here until the load has ended.
    if (!item->isDone()) {
      ++i;
      continue;
    }
    unused.erase(unused.begin() + static_cast<std::ptrdiff_t>(i));
    if (item->refer.count < 1) item->Unload();
  }
}

void Loadable::ClearAllCaches() {
  Asset::Cache().clear();
  Bundle::Cache().clear();
  Bundle::AssetBundles().clear();
  Dependencies::Cache().clear();
  RawAsset::Cache().clear();
  kiln::AssetBundle::UnloadAllAssetBundles(true);
}

}  // namespace Strata
