#include "engine/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/AppPackage.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/NodeBuilder.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"

namespace kiln {

namespace {

// Where a named scene comes from: a built-in file, read when the load gets to it, or a bundle entry whose text
// is taken when the load is asked for.
struct SceneSource {
  std::string name;
  std::string sourceName;  // starts its errors
  int buildIndex = -1;
  std::filesystem::path file;  // empty for a bundled scene
  std::string text;
};

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("scene file " + file.generic_string() + ": cannot be read");
  return text;
}

SceneDescription Parse(const SceneSource& source) {
  if (source.file.empty()) return ParseSceneFile(source.text, source.sourceName);
  return ParseSceneFile(ReadFile(source.file), source.sourceName);
}

// The scene's source, or the one clear error when it is known nowhere.
SceneSource FindScene(const AppPackage* package, std::string_view name) {
  const std::string wanted(name);
  if (package && package->BuildIndex(wanted) >= 0) {
    std::error_code ec;
    auto file = package->ScenePath(wanted);
    if (std::filesystem::is_regular_file(file, ec))
      return {wanted, file.generic_string(), package->BuildIndex(wanted), file, {}};
  }
  for (AssetBundle* bundle : AssetBundle::GetAllLoadedAssetBundles())
    for (const std::string& path : bundle->GetAllScenePaths()) {
      std::string shortName = std::filesystem::path(path).stem().string();
      if (path == name || shortName == name)
        return {std::move(shortName), "AssetBundle '" + bundle->name() + "': " + path, -1, {},
                bundle->ReadSceneText(path)};
    }
  throw std::runtime_error("scene '" + wanted + "' is not in the app package or a loaded bundle");
}

}  // namespace

// An asynchronous load: read and parsed in one frame, built in a later one.
struct SceneManager::Pending {
  std::shared_ptr<AsyncOperation> operation;
  SceneSource source;
  LoadSceneMode mode;
  int64_t lastFrame;  // the frame of the last step; the next step waits for a later frame
  std::optional<SceneDescription> description;
};

SceneManager::SceneManager(Engine& engine, const AppPackage* package) : m_engine(engine), m_package(package) {}
SceneManager::~SceneManager() = default;

Scene& SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  SceneSource source = FindScene(m_package, name);
  SceneDescription description = Parse(source);
  return Build(description, source.sourceName, std::move(source.name), source.buildIndex, mode);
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
  auto pending = std::make_unique<Pending>();
  pending->source = FindScene(m_package, name);
  pending->operation = std::make_shared<AsyncOperation>();
  pending->mode = mode;
  pending->lastFrame = m_engine.time().frameCount();
  auto operation = pending->operation;
  m_pending.push_back(std::move(pending));
  return operation;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  Scene* scene = GetSceneByName(name);
  if (!scene) return nullptr;
  auto operation = std::make_shared<AsyncOperation>();
  m_unloads.push_back({operation, scene->handle(), m_engine.time().frameCount()});
  return operation;
}

void SceneManager::Update() {
  const int64_t frame = m_engine.time().frameCount();
  StepLoads(frame);
  StepUnloads(frame);
  // Completion callbacks may start more loads and unloads: take the finished ones out first.
  std::vector<std::shared_ptr<AsyncOperation>> finished;
  std::erase_if(m_pending, [&](const std::unique_ptr<Pending>& p) {
    if (!p->operation->m_done) return false;
    finished.push_back(p->operation);
    return true;
  });
  std::erase_if(m_unloads, [&](const PendingUnload& u) {
    if (!u.operation->m_done) return false;
    finished.push_back(u.operation);
    return true;
  });
  for (auto& op : finished)
    if (op->completed) op->completed(*op);
}

void SceneManager::StepLoads(int64_t frame) {
  // Loads finish in the order they were started; one step per load per frame.
  for (size_t i = 0; i < m_pending.size(); ++i) {
    Pending& p = *m_pending[i];
    if (p.lastFrame >= frame) continue;
    AsyncOperation& op = *p.operation;
    try {
      if (!p.description) {
        p.description = Parse(p.source);
        op.m_progress = 0.9f;  // loaded, waiting for activation, as engines report it
        p.lastFrame = frame;
        continue;
      }
      if (!op.allowSceneActivation || i > 0) continue;
      Build(*p.description, p.source.sourceName, p.source.name, p.source.buildIndex, p.mode);
    } catch (const std::exception& e) {
      // The operation still ends, so nothing waits forever on a broken scene.
      LogOutput::Instance().Log(LogLevel::Error, std::string("LoadSceneAsync: ") + e.what());
    }
    op.m_progress = 1;
    op.m_done = true;
    p.description.reset();
    p.lastFrame = frame;
  }
}

void SceneManager::StepUnloads(int64_t frame) {
  // By index: a destruction step may ask for more unloads (they wait for the next frame).
  for (size_t i = 0; i < m_unloads.size(); ++i) {
    if (m_unloads[i].askedFrame >= frame) continue;
    const std::shared_ptr<AsyncOperation> operation = m_unloads[i].operation;
    // A scene gone already (a single load, a synchronous unload) still ends the operation.
    for (auto& scene : m_engine.loadedScenes())
      if (scene->handle() == m_unloads[i].sceneHandle) {
        m_engine.UnloadScene(scene.get());
        break;
      }
    operation->m_progress = 1;
    operation->m_done = true;
  }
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
