#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

class Engine;
class Scene;
class Node;
struct AppPackage;
struct SceneDescription;

enum class LoadSceneMode { Single, Additive };

// A scene load or unload in progress; done once the scene is loaded (and activated) or unloaded.
class AsyncOperation {
 public:
  bool isDone() const { return m_done; }
  float progress() const { return m_progress; }
  bool allowSceneActivation = true;
  std::function<void(AsyncOperation&)> completed;

 private:
  friend class SceneManager;
  bool m_done = false;
  float m_progress = 0;
};

// Scenes by name: built-in ones are files of the app package (Scenes/<name>.kiln), bundled ones are the scene
// entries of the loaded asset bundles, named by their file name without extension (or their full asset path).
// A load looks among the built-in scenes first, then among the bundles in the order they were loaded.
class SceneManager {
 public:
  SceneManager(Engine& engine, const AppPackage* package);
  ~SceneManager();

  // Loads at once (the new scene's nodes are awake when this returns); throws std::runtime_error when the
  // scene is unknown or its file is malformed. Single mode first unloads every scene but the persistent one.
  // A bundled scene has build index -1.
  Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads over the next frames; the operation is done in a later frame. A bundled scene's text is taken now,
  // so unloading its bundle afterwards does not matter.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Builds a scene from scene-file text (used for bundled scenes too).
  Scene& LoadSceneFromText(std::string_view text, std::string_view sourceName, LoadSceneMode mode, int buildIndex = -1);
  void UnloadScene(std::string_view name);
  // Unloads the loaded scene of that name in a later frame, where the operation becomes done; null when no
  // loaded scene has the name.
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);

  Scene* GetActiveScene() const;
  Scene* GetSceneByName(std::string_view name) const;
  int sceneCount() const;
  // Moves a root node (with everything under it) to the scene that survives scene changes.
  void DontDestroyOnLoad(Node* node);

  // Advances pending asynchronous loads and unloads; the engine calls it once per frame.
  void Update();
  // True while an asynchronous load is under way.
  bool loading() const { return !m_pending.empty(); }
  // True while an asynchronous unload is under way.
  bool unloading() const { return !m_unloads.empty(); }

 private:
  struct Pending;
  struct PendingUnload {
    std::shared_ptr<AsyncOperation> operation;
    int sceneHandle;    // the scene may be unloaded otherwise before its frame comes
    int64_t askedFrame;
  };
  void StepLoads(int64_t frame);
  void StepUnloads(int64_t frame);
  Scene& Build(const SceneDescription& description, std::string_view sourceName, std::string name, int buildIndex,
               LoadSceneMode mode);
  Engine& m_engine;
  const AppPackage* m_package;
  std::vector<std::unique_ptr<Pending>> m_pending;
  std::vector<PendingUnload> m_unloads;
};

}  // namespace kiln
