/*
 * Drives the scripts' life from the engine's events. Awake sets up the engine and schedules
 * OnResourceInited, which starts Lua, runs the logic modules and tells HallManager; a failure on
 * the way goes through StartFailed to the static callback. After that the back key, pause and
 * resume are passed to HallManager, and OnDestroy closes Lua.
 */
#include "app/GameManager.h"

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/ProcessState.h"
#include "base/ScriptError.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "script/LuaManager.h"
#include "util/Util.h"

namespace Corvid {

// Becomes true only after the modules have run and HallManager was told; a failed start leaves it
// false.
bool GameManager::initialize = false;
std::function<void(const std::string&)> GameManager::onStartFailed;

namespace {
// The instance found in the running engine; the handle reads as empty once it is destroyed with it.
kiln::Handle<GameManager> g_instance;
// The scripts start once an engine, and the command line sets the failure callback for each run.
[[maybe_unused]] const bool g_restored =
    ProcessState::RestoreOnEngineShutdown(GameManager::initialize, GameManager::onStartFailed);
}  // namespace

GameManager* GameManager::Instance() {
  if (!g_instance) g_instance = kiln::Engine::Current()->FindComponent<GameManager>();
  return g_instance.get();
}

void GameManager::Awake() {
  kiln::Engine& engine = *kiln::Engine::Current();
  engine.scenes().DontDestroyOnLoad(node());
  engine.screen().SetSleepTimeout(kiln::Screen::NeverSleep);
  engine.time().SetTargetFrameRate(AppConst::GameFrameRate);
  // Called by text, so the name must match the one listed for this class in
  // RegisterShellComponents.
  Invoke("OnResourceInited", 0.1);
  uiScene = engine.Find("UI_Scene");
}

void GameManager::OnResourceInited() {
  Debug::Log("资源初始化结束");
  Corvid::LuaManager* lua = LuaManager();
  if (!lua) return;
  if (!lua->InitStart()) return StartFailed(lua->startError());
  // Run in this order; the first failing module ends the start, and those after it are not run.
  for (const char* module : {"Logic/HallManager", "Logic/NetZServer", "Logic/NetGServer", "Logic/NetFServer"}) {
    try {
      lua->DoFile(module);
    } catch (const ScriptError& e) {
      // Logged here because StartFailed only passes the reason on.
      Debug::LogException(e, node());
      return StartFailed(e.what());
    }
  }
  // Only an active scene named "Skill" gets OnInitSkill; any other, or none, gets OnInitOK.
  kiln::Scene* scene = kiln::Engine::Current()->scenes().GetActiveScene();
  if (scene && scene->name() == "Skill")
    Util::CallMethod("HallManager", "OnInitSkill");
  else
    Util::CallMethod("HallManager", "OnInitOK");
  // Set after the hall's call, so during that call it still reads false.
  initialize = true;
  Util::CallMethod("SDKHandler", "HandlerTDStart");
}

void GameManager::StartFailed(const std::string& reason) {
  if (onStartFailed) onStartFailed(reason);
}

void GameManager::Update() {
  if (kiln::Engine::Current()->input().GetKeyDown("Escape")) Util::CallMethod("HallManager", "EscapeAction");
}

void GameManager::OnApplicationPause(bool paused) { Util::CallMethod("HallManager", paused ? "OnPause" : "OnResume"); }

void GameManager::OnDestroy() {
  if (Corvid::LuaManager* lua = LuaManager()) lua->Close();
  Debug::Log("~GameManager was destroyed");
}

}  // namespace Corvid
