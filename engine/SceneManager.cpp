#include "engine/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/AppPackage.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/NodeBuilder.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"

namespace kiln {

// An asynchronous load: read and parsed in one frame, built in a later one.
struct SceneManager::Pending {
  std::shared_ptr<AsyncOperation> operation;
  std::string name;
  LoadSceneMode mode;
  int64_t lastFrame;  // the frame of the last step; the next step waits for a later frame
  std::optional<SceneDescription> description;
  std::string sourceName;
};

namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("scene file " + file.generic_string() + ": cannot be read");
  return text;
}

}  // namespace

SceneManager::SceneManager(Engine& engine, const AppPackage* package) : m_engine(engine), m_package(package) {}
SceneManager::~SceneManager() = default;

namespace {

// The built-in scene's file, or the one clear error when it is not in the package.
std::filesystem::path BuiltInScene(const AppPackage* package, std::string_view name) {
  std::error_code ec;
  if (package && package->BuildIndex(std::string(name)) >= 0) {
    auto file = package->ScenePath(std::string(name));
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  throw std::runtime_error("scene '" + std::string(name) + "' is not in the app package");
}

}  // namespace

Scene& SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  const auto file = BuiltInScene(m_package, name);
  SceneDescription description = ParseSceneFile(ReadFile(file), file.generic_string());
  return Build(description, file.generic_string(), std::string(name), m_package->BuildIndex(std::string(name)), mode);
}

Scene& SceneManager::LoadSceneFromText(std::string_view text, std::string_view sourceName, LoadSceneMode mode,
                                      int buildIndex) {
  SceneDescription description = ParseSceneFile(text, sourceName);
  std::string name = description.name;
  return Build(description, sourceName, std::move(name), buildIndex, mode);
}

Scene& SceneManager::Build(const SceneDescription& description, std::string_view sourceName, std::string name,
                           int buildIndex, LoadSceneMode mode) {
  // A destruction step during shutdown would otherwise load scenes that nothing ever unloads.
  if (m_engine.shuttingDown()) throw std::runtime_error("scene '" + name + "': the engine is shutting down");
  // Everything that can fail happens before the loaded scenes are touched.
  std::vector<NodeBuilder::Prepared> roots;
  roots.reserve(description.nodes.size());
  for (const auto& node : description.nodes) roots.push_back(NodeBuilder::Prepare(node, sourceName));

  if (mode == LoadSceneMode::Single) {
    std::vector<Scene*> unload;
    for (auto& scene : m_engine.loadedScenes())
      if (scene.get() != m_engine.persistentSceneIfAny()) unload.push_back(scene.get());
    for (Scene* scene : unload) m_engine.UnloadScene(scene);
  }

  Scene& scene = m_engine.CreateScene(std::move(name), buildIndex);
  std::vector<Node*> built;
  m_engine.BeginBuild();
  for (auto& root : roots) built.push_back(NodeBuilder::Build(std::move(root), scene, nullptr));
  m_engine.EndBuild();
  // An additive load keeps the active scene, as engines do; a single load replaces it.
  if (mode == LoadSceneMode::Single || !m_engine.activeScene() ||
      m_engine.activeScene() == m_engine.persistentSceneIfAny())
    m_engine.SetActiveScene(&scene);
  if (m_engine.buildDepth() == 0) {
    // Handles: an Awake may destroy other roots of the same scene.
    std::vector<Handle<Node>> handles(built.begin(), built.end());
    for (auto& handle : handles)
      if (Node* root = handle.get(); root && !root->destroyPending()) NodeBuilder::Awake(*root);
  }
  return scene;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  const auto file = BuiltInScene(m_package, name);
  auto pending = std::make_unique<Pending>();
  pending->operation = std::make_shared<AsyncOperation>();
  pending->name = std::string(name);
  pending->mode = mode;
  pending->lastFrame = m_engine.time().frameCount();
  pending->sourceName = file.generic_string();
  auto operation = pending->operation;
  m_pending.push_back(std::move(pending));
  return operation;
}

void SceneManager::Update() {
  const int64_t frame = m_engine.time().frameCount();
  // Loads finish in the order they were started; one step per load per frame.
  for (size_t i = 0; i < m_pending.size(); ++i) {
    Pending& p = *m_pending[i];
    if (p.lastFrame >= frame) continue;
    AsyncOperation& op = *p.operation;
    try {
      if (!p.description) {
        p.description = ParseSceneFile(ReadFile(m_package->ScenePath(p.name)), p.sourceName);
        op.m_progress = 0.9f;  // loaded, waiting for activation, as engines report it
        p.lastFrame = frame;
        continue;
      }
      if (!op.allowSceneActivation || i > 0) continue;
      Build(*p.description, p.sourceName, p.name, m_package->BuildIndex(p.name), p.mode);
    } catch (const std::exception& e) {
      // The operation still ends, so nothing waits forever on a broken scene.
      LogOutput::Instance().Log(LogLevel::Error, std::string("LoadSceneAsync: ") + e.what());
    }
    op.m_progress = 1;
    op.m_done = true;
    p.description.reset();
    p.lastFrame = frame;
  }
  // Completion callbacks may start more loads: take the finished ones out first.
  std::vector<std::shared_ptr<AsyncOperation>> finished;
  std::erase_if(m_pending, [&](const std::unique_ptr<Pending>& p) {
    if (!p->operation->m_done) return false;
    finished.push_back(p->operation);
    return true;
  });
  for (auto& op : finished)
    if (op->completed) op->completed(*op);
}

void SceneManager::UnloadScene(std::string_view name) {
  Scene* scene = GetSceneByName(name);
  if (!scene) throw std::runtime_error("scene '" + std::string(name) + "' is not loaded");
  m_engine.UnloadScene(scene);
}

Scene* SceneManager::GetActiveScene() const { return m_engine.activeScene(); }

Scene* SceneManager::GetSceneByName(std::string_view name) const {
  for (auto& scene : m_engine.loadedScenes())
    if (scene.get() != m_engine.persistentSceneIfAny() && scene->isLoaded() && scene->name() == name)
      return scene.get();
  return nullptr;
}

int SceneManager::sceneCount() const {
  const auto& scenes = m_engine.loadedScenes();
  return static_cast<int>(std::count_if(scenes.begin(), scenes.end(), [this](const std::unique_ptr<Scene>& s) {
    return s.get() != m_engine.persistentSceneIfAny();
  }));
}

void SceneManager::DontDestroyOnLoad(Node* node) {
  if (!node) return;
  if (node->parent()) {
    LogOutput::Instance().Log(LogLevel::Warning, "DontDestroyOnLoad only works for root nodes ('" + node->Path() + "')",
                              {}, node);
    return;
  }
  Scene& persistent = m_engine.persistentScene();
  Scene* from = node->scene();
  if (!from || from == &persistent) return;
  if (auto owned = from->RemoveRoot(node)) persistent.AddRoot(std::move(owned));
}

}  // namespace kiln
