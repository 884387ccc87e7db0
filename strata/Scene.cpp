/*
 * Loads scenes through the engine's scene manager and tracks how they belong together. The public
 * calls lead to Start, which creates the object, makes it `current` and begins the load; OnLoad
 * then places it as or under `main` and asks the engine, and OnUpdate polls the operation until it
 * can finish. A new single scene releases the former main one, which releases its additive scenes
 * when it unloads.
 */
#include "strata/Scene.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/ProcessState.h"
#include "engine/Engine.h"
#include "strata/BundledScene.h"
#include "strata/LoadableHelpers.h"
#include "strata/Logger.h"
#include "strata/Versions.h"

namespace Strata {

std::shared_ptr<Scene> Scene::main, Scene::current;
Corvid::CallbackList<const std::shared_ptr<Scene>&> Scene::onSceneLoaded, Scene::onSceneUnloaded;
Scene::Factory Scene::Creator;

std::vector<std::shared_ptr<kiln::AsyncOperation>>& Scene::Unloading() {
  static std::vector<std::shared_ptr<kiln::AsyncOperation>> unloading;
  return unloading;
}

namespace {
// The scenes and the factory are one engine's; listeners leave with their tokens.
[[maybe_unused]] const bool g_restored =
    Corvid::ProcessState::RestoreOnEngineShutdown(Scene::main, Scene::current, Scene::Creator);
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] { Scene::Unloading().clear(); });
}  // namespace

std::shared_ptr<Scene> Scene::LoadAsync(std::string assetPath, Callback completed, bool additive) {
  return Start(std::move(assetPath), std::move(completed), additive, false);
}

std::shared_ptr<Scene> Scene::LoadAdditiveAsync(std::string assetPath, Callback completed) {
  return Start(std::move(assetPath), std::move(completed), true, false);
}

std::shared_ptr<Scene> Scene::Load(std::string assetPath, bool additive) {
  return Start(std::move(assetPath), {}, additive, true);
}

std::shared_ptr<Scene> Scene::Start(std::string assetPath, Callback completed, bool additive, bool now) {
  if (assetPath.empty()) throw std::invalid_argument("assetPath");
  Versions::GetActualPath(assetPath);
  std::shared_ptr<Scene> scene;
  // A factory may return null for a path it does not handle; the default choice below then
  // applies.
  if (Creator) scene = Creator(assetPath);
  if (!scene)
    scene = Versions::Contains(assetPath) ? std::make_shared<BundledScene>() : std::make_shared<Scene>();
  scene->pathOrURL = assetPath;
  scene->loadSceneMode = additive ? kiln::LoadSceneMode::Additive : kiln::LoadSceneMode::Single;
  scene->mustCompleteOnNextFrame = now;
  current = scene;
  // Qualified because Scene's own static Load hides the inherited one.
  scene->Loadable::Load();
  if (completed) scene->completed.push_back(std::move(completed));
  return scene;
}

bool Scene::InTransition() {
  auto& unloading = Unloading();
  std::erase_if(unloading, [](const std::shared_ptr<kiln::AsyncOperation>& op) { return op->isDone(); });
  return (current && !current->isDone()) || !unloading.empty();
}

void Scene::PrepareToLoad() {
  // The engine is asked by bare file name: "Levels/Harbor.scene" gives "Harbor".
  sceneName = std::filesystem::path(pathOrURL).stem().string();
  auto self = std::static_pointer_cast<Scene>(shared_from_this());
  if (loadSceneMode == kiln::LoadSceneMode::Single) {
    if (main && main != self) main->Release();
    main = self;
  } else if (main) {
    main->additives.push_back(self);
    parent = main;
  }
}

void Scene::OnLoad() {
  PrepareToLoad();
  LoadEngineScene(mustCompleteOnNextFrame);
}

// A failure takes one of two ways. An immediate load finishes with the exception's text; an
// asynchronous one leaves `operation` null and goes to Loading, where OnUpdate finishes it with an
// error. The immediate branches return early so that the status set at the end does not replace
// what Finish left.
void Scene::LoadEngineScene(bool now) {
  kiln::SceneManager& scenes = kiln::Engine::Current()->scenes();
  try {
    if (now) {
      scenes.LoadScene(sceneName, loadSceneMode);
      Finish();
      return;
    }
    operation = scenes.LoadSceneAsync(sceneName, loadSceneMode);
  } catch (const std::exception& e) {
    if (now) {
      Finish(e.what());
      return;
    }
    // No operation: the next update reports it.
    Logger::E("{0}", e.what());
  }
  status = LoadableStatus::Loading;
}

void Scene::OnUpdate() {
  if (status == LoadableStatus::Loading) {
    if (!operation) {
      Finish("operation == null");
    } else {
      // The engine's 0 to 1 fills the upper half of the range: 0.4 is shown as 0.7.
      progress = 0.5f + 0.5f * operation->progress();
      // While activation is held back the scene counts as loaded from 0.9 on; otherwise it waits
      // for isDone.
      if (operation->allowSceneActivation ? operation->isDone() : operation->progress() >= 0.9f) Finish();
    }
  }
  // Also runs in the update that has just finished the scene, so a listener sees the final state.
  if (updated) updated(std::static_pointer_cast<Scene>(shared_from_this()));
}

void Scene::OnComplete() {
  auto self = std::static_pointer_cast<Scene>(shared_from_this());
  onSceneLoaded.Invoke(self);
  RunCallbacksOnce(completed, self);
}

void Scene::OnUnload() {
  auto self = std::static_pointer_cast<Scene>(shared_from_this());
  if (loadSceneMode == kiln::LoadSceneMode::Additive) {
    if (auto owner = parent.lock()) {
      // Leaves the owner's list first. The engine is asked to unload only a scene that loaded
      // without error, and the operation is kept so that InTransition can wait for it.
      std::erase(owner->additives, self);
      if (error.empty())
        if (auto unload = kiln::Engine::Current()->scenes().UnloadSceneAsync(sceneName)) Unloading().push_back(unload);
    }
  } else {
    // The list is emptied before the loop: a released scene that unloads erases itself from its
    // parent's `additives`, which would invalidate an iteration over that same vector.
    for (auto additive = std::exchange(additives, {}); auto& scene : additive) scene->Release();
  }
  onSceneUnloaded.Invoke(self);
}

}  // namespace Strata
