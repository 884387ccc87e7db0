#pragma once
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

// A scene load in progress; done once the scene is loaded (and activated).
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

// Scenes by name: built-in ones are files of the app package (Scenes/<name>.kiln).
class SceneManager {
 public:
  SceneManager(Engine& engine, const AppPackage* package);
  ~SceneManager();

  // Loads at once (the new scene's nodes are awake when this returns); throws std::runtime_error when the
  // scene is unknown or its file is malformed. Single mode first unloads every scene but the persistent one.
  Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads over the next frames; the operation is done in a later frame.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Builds a scene from scene-file text (used for bundled scenes too).
  Scene& LoadSceneFromText(std::string_view text, std::string_view sourceName, LoadSceneMode mode, int buildIndex = -1);
  void UnloadScene(std::string_view name);

  Scene* GetActiveScene() const;
  Scene* GetSceneByName(std::string_view name) const;
  int sceneCount() const;
  // Moves a root node (with everything under it) to the scene that survives scene changes.
  void DontDestroyOnLoad(Node* node);

  // Advances pending asynchronous loads; the engine calls it once per frame.
  void Update();
  // True while an asynchronous load is under way.
  bool loading() const { return !m_pending.empty(); }

 private:
  struct Pending;
  Scene& Build(const SceneDescription& description, std::string_view sourceName, std::string name, int buildIndex,
               LoadSceneMode mode);
  Engine& m_engine;
  const AppPackage* m_package;
  std::vector<std::unique_ptr<Pending>> m_pending;
};

}  // namespace kiln
