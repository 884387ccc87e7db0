#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ClockHolds.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/PostQueue.h"
#include "engine/Scene.h"
#include "engine/ShaderLibrary.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "engine/WebRequestOptions.h"

namespace kiln {

class Behaviour;
class Node;
class Scene;
class SceneManager;
class Input;
class Screen;
class Application;
class SettingsStore;
class Resources;
class TaskScheduler;
class InvokeScheduler;
class TweenRunner;
class PlatformBridge;
class Analytics;
class SystemInfo;
class QualitySettings;
struct AppPackage;
namespace ui {
class EventSystem;
}

enum class ClockKind { Real, Virtual };

struct EngineOptions {
  ClockKind clock = ClockKind::Real;
  int targetFrameRate = 60;
  std::filesystem::path content;         // the app package; empty for a bare engine
  std::filesystem::path persistentData;  // empty: a folder under the system's temporary directory
  std::filesystem::path cache;
  int screenWidth = 0, screenHeight = 0;  // 0: from the app package, else 1280x720
  // On the virtual clock: how long a frame waits for outstanding work before it goes on with a warning.
  std::chrono::milliseconds clockHoldLimit{30000};
};

// The platform stand-in: owns the scenes, the frame loop, time and the platform services.
class Engine {
 public:
  // Opens the app package of options.content when given; throws std::runtime_error with one clear line when
  // it is broken. Scenes are loaded by the caller (scenes().LoadScene).
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  // Runs `hook` at the end of every engine's construction, before any scene loads (the platform's
  // "initialize on load" callbacks), until the last live engine shuts down: the hooks are forgotten then,
  // and a later start registers them again. Adding a hook under a name again replaces it.
  static void AddStartupHook(const std::string& name, std::function<void(Engine&)> hook);
  // Runs `hook` at the end of the last live engine's destruction, when its scenes and components are gone:
  // the layer above puts back the process-wide state that engine used. Setting it again replaces it.
  static void SetShutdownHook(std::function<void()> hook);

  Time& time() { return m_time; }
  SceneManager& scenes() { return *m_scenes; }
  Input& input() { return *m_input; }
  Screen& screen() { return *m_screen; }
  Application& application() { return *m_application; }
  SettingsStore& settings();
  Resources& resources() { return *m_resources; }
  // The device's identity and the quality level in use.
  SystemInfo& systemInfo() { return *m_systemInfo; }
  QualitySettings& quality() { return *m_quality; }
  // The shaders materials find by name.
  ShaderLibrary& shaders() { return m_shaders; }
  // The widget toolkit's pointer events and the registry its hit test walks.
  ui::EventSystem& ui() { return *m_ui; }
  const EngineOptions& options() const { return m_options; }
  const AppPackage* package() const { return m_package.get(); }
  // The limits web requests get unless they name their own; set from a component field.
  WebRequestDefaults& webRequestDefaults() { return m_webRequestDefaults; }
  // The phone platform's class interop: the desktop bridge unless replaced; null restores that one.
  PlatformBridge& platformBridge() { return *m_platformBridge; }
  // Weak, so that a holder notices a replacement and never keeps a bridge past its engine.
  std::weak_ptr<PlatformBridge> platformBridgeHandle() const { return m_platformBridge; }
  void SetPlatformBridge(std::shared_ptr<PlatformBridge> bridge);
  // The game-analytics service: the desktop recorder unless replaced; null restores that one.
  Analytics& analytics() { return *m_analytics; }
  void SetAnalytics(std::shared_ptr<Analytics> analytics);

  // On the virtual clock, work the frame loop awaits takes a hold when it starts: the next frame waits (in
  // real time, up to clockHoldLimit) until it has been dropped. On the real clock the hold is empty.
  ClockHold HoldClock(std::string what);
  // The current engine's hold; an empty one without an engine.
  static ClockHold HoldCurrentClock(std::string what);
  // What is holding the clock now.
  size_t clockHolds() const { return m_clockHolds->outstanding(); }

  // Runs one frame: input, start, fixed steps, update, tasks and invokes, late update, end of frame.
  void RunFrame();
  // Runs frames until quit or a limit; returns the number of frames run.
  int64_t Run(std::optional<int64_t> maxFrames, std::optional<double> maxSeconds);

  void Quit() { m_quitRequested = true; }
  bool quitRequested() const { return m_quitRequested; }
  bool paused() const { return m_paused; }
  // Pause and resume as the platform reports them: every behaviour gets OnApplicationPause.
  void SetPaused(bool paused);
  // A platform message: a text to a named method of a named node, delivered on the frame thread.
  void SendPlatformMessage(std::string node, std::string method, std::string text);
  // Runs on the frame thread at the start of the next frame; callable from any thread.
  void Post(std::function<void()> work) { m_postQueue->Post(std::move(work)); }
  // The same queue, for holders on other threads that may outlive the engine.
  const std::shared_ptr<PostQueue>& postQueue() const { return m_postQueue; }
  // Runs at the end of this frame, before destroyed nodes are torn down.
  void CallAtEndOfFrame(std::function<void()> work);
  // Receives what a life-cycle step, task, invoke or message threw; the frame goes on. By default the
  // error goes to the log output.
  void SetExceptionHandler(std::function<void(const std::exception&)> handler) { m_exceptionHandler = std::move(handler); }
  // Runs f, handing anything it throws to the exception handler.
  template <class F>
  void Guarded(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportException(e);
    } catch (...) {
      ReportException(std::runtime_error("unknown exception"));
    }
  }
  void ReportException(const std::exception& e);
  // Called at the start of every frame, after posted work (input timelines and the like).
  void SetFrameHook(std::function<void(Engine&)> hook) { m_frameHook = std::move(hook); }

  // Node lookup across loaded scenes: active nodes by name or path ("a/b/c"), by tag.
  Node* Find(std::string_view nameOrPath) const;
  Node* FindWithTag(std::string_view tag) const;
  std::vector<Node*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindComponent() const;

  // Internal: life-cycle bookkeeping used by nodes, components and scenes.
  void RegisterBehaviour(Behaviour* behaviour);
  void UnregisterBehaviour(Behaviour* behaviour);
  void ScheduleDestroy(Object* object, double delaySeconds);
  void DestroyNow(Node* node);
  void DestroyNow(Component* component);
  TaskScheduler& tasks() { return *m_tasks; }
  InvokeScheduler& invokes() { return *m_invokes; }
  // Float tweens, stepped after the frame's tasks and invokes.
  TweenRunner& tweens() { return *m_tweens; }
  // Depth of scene building: while above zero, added components wait for Awake until the tree is complete.
  int buildDepth() const { return m_buildDepth; }
  void BeginBuild() { ++m_buildDepth; }
  void EndBuild() { --m_buildDepth; }
  Scene& CreateScene(std::string name, int buildIndex = -1);
  std::vector<std::unique_ptr<Scene>>& loadedScenes() { return m_sceneList; }
  Scene* activeScene() const { return m_activeScene; }
  void SetActiveScene(Scene* scene) { m_activeScene = scene; }
  Scene& persistentScene();
  // The persistent scene when one exists; never creates it.
  Scene* persistentSceneIfAny() const { return m_persistentScene; }
  void UnloadScene(Scene* scene);
  // True while the engine is being destroyed: scene loads are refused then.
  bool shuttingDown() const { return m_shuttingDown; }

 private:
  void AdvanceClock();
  void RunPosted();
  void StartPending();
  void RunFixedSteps();
  template <class F>
  void ForEachBehaviour(F&& f);
  void EndOfFrame();
  void TearDownDestroyed();
  void TearDownTree(Node* node);
  void TearDownComponent(Component* component);
  void Retire(Node* node);
  void ClearGraveyards();
  void SweepBehaviours();
  void Sleep();
  void WaitForHolds();

  EngineOptions m_options;
  Time m_time;
  std::unique_ptr<AppPackage> m_package;
  WebRequestDefaults m_webRequestDefaults;
  std::unique_ptr<SceneManager> m_scenes;
  std::unique_ptr<Input> m_input;
  std::unique_ptr<Screen> m_screen;
  std::unique_ptr<Application> m_application;
  std::unique_ptr<SettingsStore> m_settings;
  std::unique_ptr<Resources> m_resources;
  std::unique_ptr<SystemInfo> m_systemInfo;
  std::unique_ptr<QualitySettings> m_quality;
  ShaderLibrary m_shaders;
  std::unique_ptr<TaskScheduler> m_tasks;
  std::unique_ptr<InvokeScheduler> m_invokes;
  std::unique_ptr<TweenRunner> m_tweens;
  std::shared_ptr<PlatformBridge> m_platformBridge;
  std::shared_ptr<Analytics> m_analytics;
  // Before the scenes: widgets leave its registry while they are torn down.
  std::unique_ptr<ui::EventSystem> m_ui;
  std::function<void(Engine&)> m_frameHook;
  std::function<void(const std::exception&)> m_exceptionHandler;

  std::vector<std::unique_ptr<Scene>> m_sceneList;
  Scene* m_activeScene = nullptr;
  Scene* m_persistentScene = nullptr;

  // Walked every frame; additions and removals made during a walk are swept after it.
  std::vector<Behaviour*> m_behaviours;
  std::vector<Behaviour*> m_addedBehaviours;
  int m_walking = 0;
  size_t m_removedCount = 0;
  int m_nextSceneHandle = 1;

  struct PendingDestroy {
    Handle<Object> object;
    double time;
  };
  std::vector<PendingDestroy> m_destroyQueue;
  std::vector<std::function<void()>> m_endOfFrame;
  // Torn-down nodes and components; freed at the end of the frame so no running step loses its object.
  std::vector<std::unique_ptr<Object>> m_graveyard;
  // Unloaded scenes, freed with the graveyard: torn-down nodes and a load's caller may still read them.
  std::vector<std::unique_ptr<Scene>> m_sceneGraveyard;
  std::shared_ptr<PostQueue> m_postQueue = std::make_shared<PostQueue>();
  // Shared with the holds, which may be dropped after the engine has gone.
  std::shared_ptr<ClockHolds> m_clockHolds = std::make_shared<ClockHolds>();

  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastFrame;
  // The real clock's next frame deadline.
  std::chrono::steady_clock::time_point m_nextFrame{};
  int m_buildDepth = 0;
  bool m_quitRequested = false;
  bool m_paused = false;
  bool m_quitNotified = false;
  bool m_shuttingDown = false;
};

template <class T>
T* Engine::FindComponent() const {
  for (auto& scene : m_sceneList) {
    T* found = nullptr;
    scene->Walk([&](Node& node) {
      found = node.activeInHierarchy() ? node.GetComponent<T>() : nullptr;
      return found == nullptr;
    });
    if (found) return found;
  }
  return nullptr;
}

}  // namespace kiln
