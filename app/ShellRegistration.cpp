/*
 * Fills the engine's component registry, which ties C++ classes to the string names by which they
 * are looked up, and hands the script layer its class binders. RegisterShell is the one entry
 * point: it runs the engine's registrations, the script host's and each folder's, and ends with
 * RegisterApp. RegisterApp works on the shared registry instance, chaining onto a class's entry
 * the fields and methods that must be reachable by name.
 */
#include "app/ShellRegistration.h"

#include "app/AppBindings.h"
#include "app/AppView.h"
#include "app/Delay.h"
#include "app/GameInit.h"
#include "app/GameManager.h"
#include "app/Main.h"
#include "app/ObjectPoolManager.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "app/UcTimer.h"
#include "assets/AssetsRegistration.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneComponents.h"
#include "engine/ui/UiComponents.h"
#include "net/NetRegistration.h"
#include "platform/PlatformRegistration.h"
#include "script/ScriptClasses.h"
#include "script/ScriptRegistration.h"
#include "services/ServicesRegistration.h"
#include "strata/StrataRegistration.h"
#include "update/UpdateRegistration.h"
#include "util/UtilRegistration.h"

namespace Corvid {

namespace {

void RegisterApp() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<Main>("Corvid.Main");
  // The entry is kept in a variable because the fields are added to it one by one below.
  auto game = registry.Register<GameManager>("Corvid.GameManager");
  game.Method("OnResourceInited", &GameManager::OnResourceInited);
  // GameManager supplies its own field list, so a field added to ForEachField is registered
  // without a change here. The auto parameter accepts members of different types.
  GameManager::ForEachField([&](const char* name, auto member) { game.Field(name, member); });
  registry.Register<AppView>("Corvid.AppView");
  // TimerManager schedules its tick by the string "Run", so this name and the one in StartTimer
  // must stay the same.
  registry.Register<TimerManager>("Corvid.TimerManager").Method("Run", &TimerManager::Run);
  registry.Register<ThreadManager>("Corvid.ThreadManager");
  registry.Register<ObjectPoolManager>("Corvid.ObjectPoolManager");
  registry.Register<SoundManager>("Corvid.SoundManager");
  registry.Register<NetworkManager>("Corvid.NetworkManager");
  registry.Register<GameInit>("Corvid.GameInit");
  // Only the settings are registered; the running state, mIsCounting and mRecordTime, is left to
  // StartRecord and Update.
  registry.Register<UcTimer>("UcTimer")
      .Field("mCountTime", &UcTimer::mCountTime)
      .Field("LuaFileName", &UcTimer::LuaFileName)
      .Field("LuaFuncName", &UcTimer::LuaFuncName);
  registry.Register<Glasswing::Delay>("Glasswing.Delay")
      .Field("delayTime", &Glasswing::Delay::delayTime)
      .Method("Show", &Glasswing::Delay::Show);
  // The binders are passed as functions, not called here.
  ScriptClasses::Add(BindAppClasses);
  ScriptClasses::Add(BindFrameClasses);
}

}  // namespace

void RegisterShell() {
  kiln::RegisterSceneComponents();
  kiln::ui::RegisterUiComponents();
  RegisterScriptHost();
  RegisterUtil();
  Strata::Register();
  RegisterNet();
  RegisterPlatform();
  RegisterServices();
  RegisterAssets();
  RegisterUpdate();
  RegisterApp();
}

}  // namespace Corvid
