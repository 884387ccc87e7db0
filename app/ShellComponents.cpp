/*
 * Tells the engine which component classes the app has and which of their fields and methods can
 * be reached by name. A single function fills the shared component registry: each entry ties a
 * text name to a C++ type, and chained calls add members to it. Classes with delayed calls depend
 * on this, because Invoke is given a method's name as text. One startup hook for the updater is
 * added along the way.
 */
#include "app/ShellComponents.h"

#include "app/AppView.h"
#include "app/Delay.h"
#include "app/GameInit.h"
#include "app/GameManager.h"
#include "app/Main.h"
#include "app/ObjectPoolManager.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "app/UcTimer.h"
#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/ui/UiComponents.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "platform/IOSManager.h"
#include "platform/JavaManager.h"
#include "platform/SDKManager.h"
#include "script/LuaManager.h"
#include "update/LoadingScene.h"
#include "update/strata/Updater.h"
#include "update/strata/example/Startup.h"

namespace Corvid {

// Has to run before a scene that uses these components is loaded. The names are plain text which
// the compiler does not check against the scene data, so renaming a class or member in C++ does
// not require a new name here, while changing the text breaks whatever refers to it.
void RegisterShellComponents() {
  kiln::ui::RegisterUiComponents();
  // The registry is one shared object, held by reference so that the entries go into it and not
  // into a copy.
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<Main>("Corvid.Main");
  // OnResourceInited is listed because Awake schedules it by name. The three fields repeat those
  // of GameManager::ForEachField, so a new field has to be added in both places.
  registry.Register<GameManager>("Corvid.GameManager")
      .Method("OnResourceInited", &GameManager::OnResourceInited)
      .Field("FileDownloadCount", &GameManager::FileDownloadCount)
      .Field("FileDownloadAllCount", &GameManager::FileDownloadAllCount)
      .Field("MobileLoginData", &GameManager::MobileLoginData);
  // Its progress members are private and not offered as fields; they are filled by messages alone.
  registry.Register<AppView>("Corvid.AppView");
  registry.Register<LuaManager>("Corvid.LuaManager");
  registry.Register<PanelManager>("Corvid.PanelManager");
  // Run is listed so that it can be called by its name.
  registry.Register<TimerManager>("Corvid.TimerManager").Method("Run", &TimerManager::Run);
  registry.Register<ResourceManager>("Corvid.ResourceManager");
  registry.Register<ThreadManager>("Corvid.ThreadManager");
  registry.Register<ObjectPoolManager>("Corvid.ObjectPoolManager");
  // SoundManager and NetworkManager are empty classes, but with an entry a scene can still name
  // them.
  registry.Register<SoundManager>("Corvid.SoundManager");
  registry.Register<NetworkManager>("Corvid.NetworkManager");
  // The three network components have no "Corvid." prefix in their names, unlike the managers
  // above. This one and NetFServer also list NetReConnect.
  registry.Register<NetGServer>("NetGServer")
      .Field("ValidateKey", &NetGServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetGServer::ReceiveQueueLimit)
      .Method("NetReConnect", &NetGServer::NetReConnect);
  // Has the same two fields as the other network components but lists no method.
  registry.Register<NetZServer>("NetZServer")
      .Field("ValidateKey", &NetZServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetZServer::ReceiveQueueLimit);
  registry.Register<NetFServer>("NetFServer")
      .Field("ValidateKey", &NetFServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetFServer::ReceiveQueueLimit)
      .Method("NetReConnect", &NetFServer::NetReConnect);
  // Lists handlers only and no fields. A handler added to the class cannot be reached by name
  // until it is listed here too.
  registry.Register<SDKManager>("SDKManager")
      .Method("HandlerInit", &SDKManager::HandlerInit)
      .Method("HandlerLogin", &SDKManager::HandlerLogin)
      .Method("HandlerLogout", &SDKManager::HandlerLogout)
      .Method("HandlerCreateRole", &SDKManager::HandlerCreateRole)
      .Method("HandlerUpdateRole", &SDKManager::HandlerUpdateRole)
      .Method("HandlerPay", &SDKManager::HandlerPay)
      .Method("HandlerExit", &SDKManager::HandlerExit)
      .Method("HandlerOnPause", &SDKManager::HandlerOnPause)
      .Method("HandlerOnResume", &SDKManager::HandlerOnResume)
      .Method("HandlerInstallApk", &SDKManager::HandlerInstallApk)
      .Method("HandlerCustomMethod", &SDKManager::HandlerCustomMethod);
  registry.Register<JavaManager>("JavaManager");
  registry.Register<IOSManager>("IOSManager");
  // The field name keeps the member's leading underscore, and data that sets it must spell it the
  // same way.
  registry.Register<Strata::Updater>("Strata.Updater")
      .Field("_maxUpdateTimeSlice", &Strata::Updater::_maxUpdateTimeSlice)
      .Field("webRequestTimeout", &Strata::Updater::webRequestTimeout)
      .Field("webDocumentLimit", &Strata::Updater::webDocumentLimit);
  registry.Register<Strata::Example::Startup>("Strata.Example.Startup")
      .Field("downloadURL", &Strata::Example::Startup::downloadURL)
      .Field("autoUpdate", &Strata::Example::Startup::autoUpdate)
      .Field("loggable", &Strata::Example::Startup::loggable)
      .Field("loadKeys", &Strata::Example::Startup::loadKeys)
      .Field("loadMode", &Strata::Example::Startup::loadMode)
      .Field("nextScene", &Strata::Example::Startup::nextScene);
  registry.Register<GameInit>("Corvid.GameInit");
  // The values come from outside by these names; a field missing from the data keeps the default
  // its class gives it.
  registry.Register<LoadingScene>("Corvid.LoadingScene")
      .Field("NextScene", &LoadingScene::NextScene)
      .Field("SystemBox", &LoadingScene::SystemBox)
      .Field("BoxContentLb", &LoadingScene::BoxContentLb)
      .Field("BoxConfirmBtn", &LoadingScene::BoxConfirmBtn)
      .Field("ConfirmLb", &LoadingScene::ConfirmLb)
      .Field("BoxCancelBtn", &LoadingScene::BoxCancelBtn)
      .Field("CancelLb", &LoadingScene::CancelLb)
      .Field("BoxMidConfirmBtn", &LoadingScene::BoxMidConfirmBtn)
      .Field("MidConfirmLb", &LoadingScene::MidConfirmLb)
      .Field("SystemTips", &LoadingScene::SystemTips)
      .Field("TipsContentLb", &LoadingScene::TipsContentLb)
      .Field("DownloadGroup", &LoadingScene::DownloadGroup)
      .Field("DownloadProgress", &LoadingScene::DownloadProgress)
      .Field("VersionLb", &LoadingScene::VersionLb);
  // Only stores the hook: InitializeOnLoad does not run during registration but when an engine
  // starts, so this must come before that start. The engine argument is not used.
  kiln::Engine::AddStartupHook("Strata.Updater", [](kiln::Engine&) { Strata::Updater::InitializeOnLoad(); });
  // The script file and function are given as text, so one component class can serve different
  // scripts.
  registry.Register<UcTimer>("UcTimer")
      .Field("mCountTime", &UcTimer::mCountTime)
      .Field("LuaFileName", &UcTimer::LuaFileName)
      .Field("LuaFuncName", &UcTimer::LuaFuncName);
  // Delay::Start hides the node and then invokes "Show" by name. Without this method entry the
  // call would have nothing to find, and the node would stay hidden. With the default delayTime of
  // 1 it returns after one second.
  registry.Register<Glasswing::Delay>("Glasswing.Delay")
      .Field("delayTime", &Glasswing::Delay::delayTime)
      .Method("Show", &Glasswing::Delay::Show);
}

}  // namespace Corvid
