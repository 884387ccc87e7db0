#include "platform/PlatformRegistration.h"

#include "engine/ComponentRegistry.h"
#include "platform/IOSManager.h"
#include "platform/JavaManager.h"
#include "platform/SDKBindings.h"
#include "platform/SDKManager.h"
#include "script/ScriptClasses.h"

namespace Corvid {

void RegisterPlatform() {
  auto& registry = kiln::ComponentRegistry::Instance();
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
  ScriptClasses::Add(BindSDKClasses);
}

}  // namespace Corvid
