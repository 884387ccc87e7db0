/*
 * Makes the platform components known by name and hands over the script binders. SDKManager's
 * answer methods are added through the same template that the script binding uses, so both sides
 * know them by identical names.
 */
#include "platform/PlatformRegistration.h"

#include "engine/ComponentRegistry.h"
#include "platform/ExchangeWebView.h"
#include "platform/IOSManager.h"
#include "platform/JavaManager.h"
#include "platform/SDKBindings.h"
#include "platform/SDKManager.h"
#include "platform/TDManager.h"
#include "script/ScriptClasses.h"

namespace Corvid {

void RegisterPlatform() {
  auto& registry = kiln::ComponentRegistry::Instance();
  auto sdk = registry.Register<SDKManager>("SDKManager");
  SDKManager::AddHandlers(sdk);
  registry.Register<JavaManager>("JavaManager");
  registry.Register<IOSManager>("IOSManager");
  // The markers are named by their paths below the component's node.
  registry.Register<ExchangeWebView>("ExchangeWebView")
      .Field("_topLeft", &ExchangeWebView::topLeftPath)
      .Field("_bottomRight", &ExchangeWebView::bottomRightPath)
      .Method("ShowExURL", &ExchangeWebView::ShowExURL)
      .Method("ShowRecordURL", &ExchangeWebView::ShowRecordURL);
  // Only function pointers are passed on, because a binder needs a Lua state and this function has
  // none.
  ScriptClasses::Add(BindSDKClasses);
  ScriptClasses::Add(BindTDManager);
}

}  // namespace Corvid
