/*
 * Drives the frame loop and the life of scenes, nodes and components. RunFrame moves the clock,
 * then walks the registered behaviours through their steps, with tasks, invokes and tweens in
 * between. Behaviours sit in a list that keeps gaps on removal and defers additions while a walk
 * is in progress, so steps may create and destroy freely. Destruction has three stages: teardown
 * runs the destruction steps, retiring expires the handles, and the graveyards free the memory
 * later.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "engine/AppPackage.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/DebugDraw.h"
#include "engine/DesktopAnalytics.h"
#include "engine/DesktopBridge.h"
#include "engine/Input.h"
#include "engine/InvokeScheduler.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/QualitySettings.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/SecondsText.h"
#include "engine/SettingsStore.h"
#include "engine/SystemInfo.h"
#include "engine/TaskScheduler.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "engine/ui/EventSystem.h"

namespace kiln {

namespace {
Engine* g_current = nullptr;
// Engines alive at once: the shutdown hook waits for the last one.
std::atomic<int> g_live{0};
// Caps the step before scaling: after a two-second stall at time scale 1, game time and the fixed
// steps advance by a third of a second. Unscaled time is not capped.
constexpr double kMaximumDeltaTime = 1.0 / 3;
constexpr int kVirtualDefaultRate = 30;
}  // namespace

Engine* Engine::Current() { return g_current; }

namespace {
// A function-local static is built on first use, so hooks can be added during static
// initialization in whatever order. The map runs them in name order, not in the order they were
// added.
std::map<std::string, std::function<void(Engine&)>>& StartupHooks() {
  static std::map<std::string, std::function<void(Engine&)>> hooks;
  return hooks;
}

std::function<void()>& ShutdownHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void Engine::AddStartupHook(const std::string& name, std::function<void(Engine&)> hook) {
  StartupHooks()[name] = std::move(hook);
}

void Engine::SetShutdownHook(std::function<void()> hook) { ShutdownHook() = std::move(hook); }

Engine::Engine(EngineOptions options) : m_options(std::move(options)) {
  if (!m_options.content.empty()) m_package = std::make_unique<AppPackage>(AppPackage::Load(m_options.content));
  // The newest engine becomes the current one. The destructor clears this only if it still points
  // to itself, and does not bring an earlier engine back.
  g_current = this;
  m_time.m_targetFrameRate = m_options.targetFrameRate;
  m_tasks = std::make_unique<TaskScheduler>(*this);
  m_invokes = std::make_unique<InvokeScheduler>(*this);
  m_tweens = std::make_unique<TweenRunner>();
  m_input = std::make_unique<Input>();
  m_ui = std::make_unique<ui::EventSystem>(*this);
  // Width and height fall back separately: options of 800x0 with a 1920x1080 package give
  // 800x1080.
  const int width = m_options.screenWidth > 0 ? m_options.screenWidth : m_package ? m_package->screenWidth : 1280;
  const int height = m_options.screenHeight > 0 ? m_options.screenHeight : m_package ? m_package->screenHeight : 720;
  m_screen = std::make_unique<Screen>(width, height);
  // Must come before the system info and the analytics, which both build their file paths from its
  // persistent data path.
  m_application = std::make_unique<Application>(m_package.get(), m_options.persistentData, m_options.cache);
  m_systemInfo = std::make_unique<SystemInfo>(
      SystemInfo::Sources{.fallbackFile = std::filesystem::path(m_application->persistentDataPath()) / "device-id"});
  m_quality = std::make_unique<QualitySettings>();
  m_resources = std::make_unique<Resources>(m_package ? m_package->root / "Resources" : std::filesystem::path());
  m_scenes = std::make_unique<SceneManager>(*this, m_package.get());
  SetPlatformBridge(nullptr);
  SetAnalytics(nullptr);
  m_start = m_lastFrame = std::chrono::steady_clock::now();
  // Counted only after the steps above have succeeded: a constructor that throws gets no
  // destructor call, so an earlier increment would never be taken back.
  ++g_live;
  // Last, so that hooks find the services above in place. A hook that throws does not stop the
  // others or the construction.
  for (const auto& entry : StartupHooks()) Guarded([&] { entry.second(*this); });
}

Engine::~Engine() {
  m_shuttingDown = true;
  // Every component gets its destruction step; the persistent scene goes last. A step may unload other
  // scenes, so the next one is picked afresh each time.
  for (;;) {
    Scene* next = nullptr;
    // There is no break, so the last match wins and scenes are unloaded newest first.
    for (auto& scene : m_sceneList)
      if (scene.get() != m_persistentScene && !scene->m_unloading) next = scene.get();
    if (!next) break;
    UnloadScene(next);
  }
  if (m_persistentScene) UnloadScene(m_persistentScene);
  ClearGraveyards();
  m_tasks->StopEverything();
  m_tweens->KillAll();
  m_scenes.reset();
  // Other threads may keep the queue through its shared pointer, and queued work may hold a
  // pointer to this engine.
  m_postQueue->Close();
  if (g_current == this) g_current = nullptr;
  DebugDraw::TakeLines();  // lines nobody drew belong to this engine's frames
  if (--g_live == 0) {
    // Registered for the engines of one start: the next start registers its own.
    StartupHooks().clear();
    // Unlike the startup hooks, this one stays set and runs again when a later group of engines
    // ends.
    if (ShutdownHook()) Guarded(ShutdownHook());
  }
}

// The store is created on first use, so an engine that never asks for settings makes none. Nothing
// locks the creation, so first calls must not race.
SettingsStore& Engine::settings() {
  if (!m_settings)
    m_settings = std::make_unique<SettingsStore>(std::filesystem::path(m_application->persistentDataPath()) /
                                                 "settings.sqlite");
  return *m_settings;
}

void Engine::AdvanceClock() {
  ++m_time.m_frameCount;
  double dt = 0;
  const auto now = std::chrono::steady_clock::now();
  // The first frame has a delta of zero, so time spent loading before it does not count. On the
  // virtual clock at rate 50, the first three frames are at 0, 0.02 and 0.04 seconds.
  if (m_time.m_frameCount > 1) {
    if (m_options.clock == ClockKind::Virtual) {
      const int rate = m_time.m_targetFrameRate > 0 ? m_time.m_targetFrameRate : kVirtualDefaultRate;
      dt = 1.0 / rate;
    } else {
      dt = std::chrono::duration<double>(now - m_lastFrame).count();
    }
  }
  m_lastFrame = now;
  m_time.m_unscaledDeltaTime = dt;
  m_time.m_unscaledTime += dt;
  // On the virtual clock even the real time is computed from the frames, so the machine's speed
  // cannot leak into a run.
  m_time.m_realtime = m_options.clock == ClockKind::Virtual ? m_time.m_unscaledTime
                                                             : std::chrono::duration<double>(now - m_start).count();
  // The cap applies before the scale: 0.5 seconds at scale 3 gives 1 second, not 1.5.
  m_time.m_deltaTime = std::min(dt, kMaximumDeltaTime) * m_time.m_timeScale;
  m_time.m_time += m_time.m_deltaTime;
}

void Engine::RunPosted() {
  // Guarded one by one, so work that throws does not cost the rest of the batch its turn.
  for (auto& w : m_postQueue->Take()) Guarded(w);
}

void Engine::ReportException(const std::exception& e) {
  if (m_exceptionHandler)
    m_exceptionHandler(e);
  else
    LogOutput::Instance().Log(LogLevel::Error, e.what());
}

void Engine::CallAtEndOfFrame(std::function<void()> work) { m_endOfFrame.push_back(std::move(work)); }

namespace {
// Counts a walk in progress; the count drops even if a handler lets an exception through.
struct WalkScope {
  int& depth;
  explicit WalkScope(int& d) : depth(d) { ++depth; }
  ~WalkScope() { --depth; }
};
}  // namespace

// Walks by index up to the count at the start. While a walk is in progress the list neither grows
// nor shrinks: additions go to m_addedBehaviours and removals leave a null. Activity is tested
// just before each call, so a behaviour disabled earlier in the same walk is skipped. Walks can
// nest, as when a step calls SetPaused.
template <class F>
void Engine::ForEachBehaviour(F&& f) {
  {
    WalkScope walk(m_walking);
    const size_t count = m_behaviours.size();
    for (size_t i = 0; i < count; ++i) {
      Behaviour* b = m_behaviours[i];
      if (b && b->isActiveAndEnabled()) Guarded([&] { f(*b); });
    }
  }
  // Only the outermost walk sweeps; a nested one would move entries under the outer walk's index.
  if (!m_walking) SweepBehaviours();
}

void Engine::SweepBehaviours() {
  // The count also covers removals from the added list, so this pass may find no gap to close,
  // which does no harm.
  if (m_removedCount) {
    size_t kept = 0;
    for (Behaviour* b : m_behaviours)
      if (b) {
        // Removal finds a behaviour by its slot, so the slot must follow the move. Sweeping [A,
        // null, C] keeps the order and takes C from slot 2 to slot 1.
        b->m_slot = kept;
        m_behaviours[kept++] = b;
      }
    m_behaviours.resize(kept);
    m_removedCount = 0;
  }
  // Nulls here are behaviours that were added and removed again within the same walk.
  for (Behaviour* b : m_addedBehaviours)
    if (b) {
      b->m_slotInAdded = false;
      b->m_slot = m_behaviours.size();
      m_behaviours.push_back(b);
    }
  m_addedBehaviours.clear();
}

// Records the list and the slot, so removal needs no search. A behaviour added during the Update
// walk is in the main list by LateUpdate, but is not started yet, so its first step is Start in
// the next frame.
void Engine::RegisterBehaviour(Behaviour* behaviour) {
  if (behaviour->m_registered) return;
  behaviour->m_registered = true;
  behaviour->m_slotInAdded = m_walking > 0;
  auto& list = behaviour->m_slotInAdded ? m_addedBehaviours : m_behaviours;
  behaviour->m_slot = list.size();
  list.push_back(behaviour);
}

void Engine::UnregisterBehaviour(Behaviour* behaviour) {
  if (!behaviour->m_registered) return;
  behaviour->m_registered = false;
  auto& list = behaviour->m_slotInAdded ? m_addedBehaviours : m_behaviours;
  if (behaviour->m_slot >= list.size() || list[behaviour->m_slot] != behaviour) return;  // another engine's
  // Nulling rather than erasing keeps the other slots valid, as well as the index of a walk in
  // progress.
  list[behaviour->m_slot] = nullptr;
  // With 100 entries and no walk running, the 51st gap triggers the sweep, since 102 exceeds 100.
  ++m_removedCount;
  // Compacting on every removal would make a large unload quadratic; walks skip the gaps.
  if (!m_walking && m_removedCount * 2 > m_behaviours.size()) SweepBehaviours();
}

void Engine::StartPending() {
  ForEachBehaviour([](Behaviour& b) {
    if (b.m_awake && !b.m_started) {
      // Set before the call, so a Start that throws is not repeated every frame; the behaviour
      // still gets its updates.
      b.m_started = true;
      b.Start();
    }
  });
}

void Engine::RunFixedSteps() {
  m_time.m_fixedAccumulator += m_time.m_deltaTime;
  while (m_time.m_fixedAccumulator >= m_time.m_fixedDeltaTime) {
    m_time.m_fixedAccumulator -= m_time.m_fixedDeltaTime;
    m_time.m_fixedTime += m_time.m_fixedDeltaTime;
    ForEachBehaviour([](Behaviour& b) {
      if (b.m_started) b.FixedUpdate();
    });
  }
}

ClockHold Engine::HoldClock(std::string what) {
  if (m_options.clock != ClockKind::Virtual) return {};
  return m_clockHolds->Take(std::move(what));
}

ClockHold Engine::HoldCurrentClock(std::string what) {
  Engine* engine = Current();
  return engine ? engine->HoldClock(std::move(what)) : ClockHold();
}

void Engine::WaitForHolds() {
  if (m_options.clock != ClockKind::Virtual) return;
  for (const std::string& what : m_clockHolds->Wait(m_options.clockHoldLimit)) {
    // The clock has not advanced yet, so the frame about to begin is the count plus one.
    LogOutput::Instance().Log(LogLevel::Warning,
                              "virtual clock: frame " + std::to_string(m_time.m_frameCount + 1) +
                                  " goes on without waiting any longer for " + what + " (over " +
                                  SecondsText(std::chrono::duration<double>(m_options.clockHoldLimit).count()) + " s)");
  }
}

void Engine::RunFrame() {
  // A virtual frame begins only once what earlier frames started has ended, so a run does not depend on
  // how fast the machine is.
  WaitForHolds();
  AdvanceClock();
  m_input->BeginFrame();
  // Posted work, the frame hook, the widget events and the scene update all come before
  // StartPending, so behaviours they add can start and update in this same frame.
  RunPosted();
  if (m_frameHook) m_frameHook(*this);
  m_ui->Update();
  m_scenes->Update();
  StartPending();
  RunFixedSteps();
  // The started test keeps Start ahead of the first update: a behaviour enabled after StartPending
  // waits for the next frame.
  ForEachBehaviour([](Behaviour& b) {
    if (b.m_started) b.Update();
  });
  m_tasks->RunFramePhase();
  m_invokes->Run();
  Guarded([&] { m_tweens->Update(m_time.deltaTime()); });
  ForEachBehaviour([](Behaviour& b) {
    if (b.m_started) b.LateUpdate();
  });
  EndOfFrame();
  // The frame that asked to quit is finished first, teardown included, so behaviours destroyed in
  // it are not told. The second flag keeps the notice to one even if more frames are run.
  if (m_quitRequested && !m_quitNotified) {
    m_quitNotified = true;
    ForEachBehaviour([](Behaviour& b) { b.OnApplicationQuit(); });
  }
  Sleep();
}

void Engine::EndOfFrame() {
  m_tasks->RunEndOfFramePhase();
  // Calls made during these calls wait for the next frame's end.
  std::vector<std::function<void()>> calls;
  calls.swap(m_endOfFrame);
  for (auto& call : calls) Guarded(call);
  // Teardown fills the graveyards that the next call empties; the other way round, this frame's
  // objects would stay in memory for another frame.
  TearDownDestroyed();
  ClearGraveyards();
}

void Engine::ClearGraveyards() {
  // Destructors may retire more objects while these are freed.
  while (!m_graveyard.empty() || !m_sceneGraveyard.empty()) {
    // Moved to a local first, so a destructor that retires something pushes to the member and not
    // to the vector being cleared. Scenes follow the objects, which may still refer to them.
    auto objects = std::move(m_graveyard);
    m_graveyard.clear();
    objects.clear();
    auto scenes = std::move(m_sceneGraveyard);
    m_sceneGraveyard.clear();
    scenes.clear();
  }
}

void Engine::Sleep() {
  if (m_options.clock == ClockKind::Virtual || m_time.m_targetFrameRate <= 0) return;
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / m_time.m_targetFrameRate));
  // Paced from the last deadline, not from when this frame began: waking late would otherwise add up and run
  // every frame long. A frame that overran by more than a period starts a fresh schedule instead of a burst.
  if (m_nextFrame == std::chrono::steady_clock::time_point{} || std::chrono::steady_clock::now() - m_nextFrame > period)
    m_nextFrame = m_lastFrame;
  // At 50 frames a second the period is 20 ms: a wake at 103 ms for a deadline of 100 still leaves
  // the next one at 120, so the lateness is made up. The sleep returns at once if the deadline has
  // passed.
  m_nextFrame += period;
  std::this_thread::sleep_until(m_nextFrame);
}

// Limits are tested before each frame, so a limit of zero frames runs none. The seconds are
// unscaled time since the engine began, not since this call. On the virtual clock at rate 4, a new
// engine with a limit of 1 second runs five frames, at 0 to 1.
int64_t Engine::Run(std::optional<int64_t> maxFrames, std::optional<double> maxSeconds) {
  int64_t frames = 0;
  while (!m_quitRequested) {
    if (maxFrames && frames >= *maxFrames) break;
    if (maxSeconds && m_time.m_unscaledTime >= *maxSeconds) break;
    RunFrame();
    ++frames;
  }
  return frames;
}

// Only changes of state are reported. The frame loop does not look at the flag, so frames keep
// running while paused.
void Engine::SetPaused(bool paused) {
  if (m_paused == paused) return;
  m_paused = paused;
  ForEachBehaviour([paused](Behaviour& b) { b.OnApplicationPause(paused); });
}

void Engine::SetPlatformBridge(std::shared_ptr<PlatformBridge> bridge) {
  m_platformBridge = bridge ? std::move(bridge) : std::make_shared<DesktopBridge>(*this);
}

void Engine::SetAnalytics(std::shared_ptr<Analytics> analytics) {
  m_analytics = analytics ? std::move(analytics)
                          : std::make_shared<DesktopAnalytics>(std::filesystem::path(m_application->persistentDataPath()) /
                                                               DesktopAnalytics::kFileName);
}

// The node is looked up on delivery, not here, so one created in the meantime receives the
// message. An inactive node counts as not found.
void Engine::SendPlatformMessage(std::string node, std::string method, std::string text) {
  Post([this, node = std::move(node), method = std::move(method), text = std::move(text)] {
    Node* target = Find(node);
    if (!target)
      LogOutput::Instance().Log(LogLevel::Warning, "SendMessage: object " + node + " not found!");
    else if (!target->SendMessage(method, text))
      LogOutput::Instance().Log(LogLevel::Warning, "SendMessage " + method + " has no receiver!");
  });
}

void Engine::ScheduleDestroy(Object* object, double delaySeconds) {
  if (dynamic_cast<Transform*>(object)) {
    LogOutput::Instance().Log(LogLevel::Warning, "Destroy: a node's transform cannot be destroyed; destroy the node",
                              {}, object);
    return;
  }
  // Without a delay the object is marked at once, though its teardown waits for the end of the
  // frame. A delayed one stays unmarked, and its delay runs on scaled time, so a time scale of
  // zero holds it off.
  if (delaySeconds <= 0) object->MarkDestroy();
  m_destroyQueue.push_back({Handle<Object>(object), m_time.m_time + std::max(0.0, delaySeconds)});
}

void Engine::TearDownDestroyed() {
  // Teardown may destroy more objects: those wait for the next pass.
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  for (auto& p : m_destroyQueue) (p.time <= m_time.m_time ? due : later).push_back(p);
  m_destroyQueue = std::move(later);
  for (auto& p : due) {
    // An object that has gone since it was queued gives null, which fails both casts, so the entry
    // is dropped. This also covers an object queued twice.
    Object* object = p.object.get();
    if (auto* node = dynamic_cast<Node*>(object))
      DestroyNow(node);
    else if (auto* component = dynamic_cast<Component*>(object))
      DestroyNow(component);
  }
}

// Children go before the node's own components. Both loops use indexes because a step may add to
// these vectors. With components A and B, B goes first, then A; if A's step adds C, the next round
// takes C alone.
void Engine::TearDownTree(Node* node) {
  node->m_destroyPending = true;
  for (size_t i = 0; i < node->m_children.size(); ++i) TearDownTree(node->m_children[i].get());
  // Last added first; what a destruction step adds to the node is torn down with it.
  for (size_t done = 0; done < node->m_components.size();) {
    const size_t end = node->m_components.size();
    for (size_t i = end; i-- > done;) TearDownComponent(node->m_components[i].get());
    done = end;
  }
}

void Engine::TearDownComponent(Component* component) {
  if (component->m_tornDown) return;
  // Set before the step runs, so a step that destroys its own component or node does not start it
  // again.
  component->m_tornDown = true;
  component->m_destroyPending = true;
  Guarded([component] { component->TearDown(); });
  if (auto* b = dynamic_cast<Behaviour*>(component)) UnregisterBehaviour(b);
}

// Expires the handles of a whole subtree while its memory stays. Runs after the tree's teardown,
// so destruction steps can still reach their neighbours through handles.
void Engine::Retire(Node* node) {
  node->m_destroyPending = true;
  for (auto& c : node->m_components) {
    // Only what joined after the teardown (a node moved in, say) still runs anything.
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->m_tornDown) {
      b->StopAllTasks();
      b->CancelInvoke();
      UnregisterBehaviour(b);
    }
    c->m_destroyPending = true;
    c->Expire();
  }
  for (auto& child : node->m_children) Retire(child.get());
  node->Expire();
}

void Engine::DestroyNow(Node* node) {
  if (!node || !node->life()->object) return;
  TearDownTree(node);
  if (!node->life()->object) return;  // a destruction step destroyed it already
  // Takes the ownership over from the tree, so the graveyard can keep the node readable for
  // callers still running.
  std::unique_ptr<Node> owned = node->DetachFromParent();
  Retire(node);
  if (owned) m_graveyard.push_back(std::move(owned));
}

void Engine::DestroyNow(Component* component) {
  if (!component || !component->life()->object || dynamic_cast<Transform*>(component)) return;
  TearDownComponent(component);
  if (!component->life()->object) return;  // its node went during the destruction step
  Node* node = component->node();
  auto& list = node->m_components;
  // Searched only after the teardown, since the step may have added or removed components and
  // moved the entries.
  auto it = std::find_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; });
  if (it == list.end()) return;
  std::unique_ptr<Component> owned = std::move(*it);
  list.erase(it);
  owned->Expire();
  m_graveyard.push_back(std::move(owned));
}

Scene& Engine::CreateScene(std::string name, int buildIndex) {
  auto scene = std::make_unique<Scene>(std::move(name), buildIndex);
  scene->m_handle = m_nextSceneHandle++;
  Scene& ref = *scene;
  m_sceneList.push_back(std::move(scene));
  // Also applies when the last active scene was unloaded and none was left to replace it.
  if (!m_activeScene) m_activeScene = &ref;
  return ref;
}

// Unlike CreateScene, this does not make the scene active, so a persistent scene alone leaves no
// active one.
Scene& Engine::persistentScene() {
  if (!m_persistentScene) {
    auto scene = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    scene->m_handle = m_nextSceneHandle++;
    m_persistentScene = scene.get();
    m_sceneList.push_back(std::move(scene));
  }
  return *m_persistentScene;
}

void Engine::UnloadScene(Scene* scene) {
  auto find = [&] {
    return std::find_if(m_sceneList.begin(), m_sceneList.end(), [scene](auto& s) { return s.get() == scene; });
  };
  // The list is searched by address first, so a pointer to a scene already freed is not read. The
  // flag stops a destruction step from unloading the same scene again.
  if (find() == m_sceneList.end() || scene->m_unloading) return;
  scene->m_unloading = true;
  // Handles: a destruction step may destroy or move other roots (a root moved away stays).
  std::vector<Handle<Node>> roots;
  roots.reserve(scene->m_roots.size());
  for (auto& r : scene->m_roots) roots.emplace_back(r.get());
  for (auto& handle : roots)
    if (Node* root = handle.get(); root && root->m_scene == scene) TearDownTree(root);
  // All at once rather than root by root, which costs a search each. Nodes added during teardown go too.
  auto remaining = std::move(scene->m_roots);
  scene->m_roots.clear();
  for (auto& root : remaining) {
    Retire(root.get());
    m_graveyard.push_back(std::move(root));
  }
  scene->m_loaded = false;
  auto it = find();  // teardown may have loaded or unloaded other scenes
  std::unique_ptr<Scene> owned = std::move(*it);
  m_sceneList.erase(it);
  if (m_persistentScene == scene) m_persistentScene = nullptr;
  // The oldest remaining scene takes over, leaving out the persistent one; without another there
  // is no active scene.
  if (m_activeScene == scene) {
    m_activeScene = nullptr;
    for (auto& s : m_sceneList)
      if (s.get() != m_persistentScene) {
        m_activeScene = s.get();
        break;
      }
  }
  m_sceneGraveyard.push_back(std::move(owned));
}

// A slash makes the argument a path from a root: "/UI/Panel/Title" looks in roots named "UI" for
// "Panel/Title". If that is missing or inactive under one root, later roots of the same name are
// tried. A plain name matches at any depth.
Node* Engine::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    std::string_view path = nameOrPath;
    if (path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& scene : m_sceneList)
      for (auto& root : scene->roots())
        if (root->name() == rootName)
          if (Node* found = root->FindChild(rest); found && found->activeInHierarchy()) return found;
    return nullptr;
  }
  Node* found = nullptr;
  for (auto& scene : m_sceneList) {
    scene->Walk([&](Node& node) {
      if (node.activeInHierarchy() && node.name() == nameOrPath) found = &node;
      return found == nullptr;
    });
    if (found) break;
  }
  return found;
}

// Gathers every match to return the first, so it costs a full walk of the scenes.
Node* Engine::FindWithTag(std::string_view tag) const {
  auto all = FindAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<Node*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<Node*> found;
  for (auto& scene : m_sceneList)
    scene->Walk([&](Node& node) {
      if (node.activeInHierarchy() && node.tag() == tag) found.push_back(&node);
      return true;
    });
  return found;
}

}  // namespace kiln
