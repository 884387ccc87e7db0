#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "engine/SceneManager.h"
#include "strata/Loadable.h"

namespace Strata {

// A scene loaded by asset path: built into the app, or out of a bundle (BundledScene). One single scene is
// the main one; additive scenes belong to it and go with it.
class Scene : public Loadable {
 public:
  using Callback = std::function<void(const std::shared_ptr<Scene>&)>;
  using Factory = std::function<std::shared_ptr<Scene>(const std::string& assetPath)>;

  std::string sceneName;
  kiln::LoadSceneMode loadSceneMode = kiln::LoadSceneMode::Single;
  std::vector<std::shared_ptr<Scene>> additives;
  std::weak_ptr<Scene> parent;
  std::vector<Callback> completed;
  // Every update while loading.
  Callback updated;

  // The current single scene, and the last scene asked for.
  static std::shared_ptr<Scene> main, current;
  // Listeners stay while the token they got lives.
  static Corvid::CallbackList<const std::shared_ptr<Scene>&> onSceneLoaded, onSceneUnloaded;
  static std::vector<std::shared_ptr<kiln::AsyncOperation>>& Unloading();
  // Makes the scenes; when unset, a BundledScene for a manifest path, else a scene built into the app.
  static Factory Creator;

  // Throws std::invalid_argument("assetPath") for an empty path.
  static std::shared_ptr<Scene> LoadAsync(std::string assetPath, Callback completed = {}, bool additive = false);
  static std::shared_ptr<Scene> LoadAdditiveAsync(std::string assetPath, Callback completed = {});
  // Loaded (or failed) when it returns.
  static std::shared_ptr<Scene> Load(std::string assetPath, bool additive = false);

  // While the last scene asked for is loading or an engine unload is running; drops finished unloads.
  static bool InTransition();

  std::string TypeName() const override { return "Scene"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnComplete() override;
  void OnUnload() override;

  // The name, and the place as main scene or as an additive one of main.
  void PrepareToLoad();
  // Asks the engine for the scene: at once when it must complete on the next frame, else as an operation.
  void LoadEngineScene(bool now);

  std::shared_ptr<kiln::AsyncOperation> operation;

 private:
  static std::shared_ptr<Scene> Start(std::string assetPath, Callback completed, bool additive, bool now);
};

}  // namespace Strata
