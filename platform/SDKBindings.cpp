/*
 * Describes the SDK classes to Lua: their names, bases, methods and properties. BindSDKClasses is
 * the entry point and binds SDKManager, JavaManager and the base of IOSManager in turn. For the
 * first two, the singleton base is bound before the class that names it as its base.
 */
#include "platform/SDKBindings.h"

#include "platform/IOSManager.h"
#include "platform/JavaManager.h"
#include "platform/SDKManager.h"
#include "script/lua/LuaBind.h"

namespace {

void BindAppInfo(lua_State* L) {
  using A = SDKManager::AppInfo;
  // Scripts see just the members listed here. A new AppInfo field therefore needs a line in this
  // list, and also a branch or table entry in AppInfo::FromJson if the platform's JSON is to fill
  // it.
  LuaBind::Class<A>(L, "SDKManager.AppInfo")
      .Constructor<>()
      .Property("packageName", &A::packageName)
      .Property("appPath", &A::appPath)
      .Property("appName", &A::appName)
      .Property("versionCode", &A::versionCode)
      .Property("versionName", &A::versionName)
      .Property("appSize", &A::appSize)
      .Property("imei", &A::imei)
      .Property("meid", &A::meid)
      .Property("oaid", &A::oaid)
      .Property("oaidMD5", &A::oaidMD5)
      .Property("androidID", &A::androidID)
      .Property("deviceID", &A::deviceID)
      .Property("userAgent", &A::userAgent)
      .Property("deviceModel", &A::deviceModel)
      .Property("osInfo", &A::osInfo)
      .Property("ipAddress", &A::ipAddress)
      .Property("publicIP", &A::publicIP)
      .Property("nowTime", &A::nowTime)
      .Property("metaChannel", &A::metaChannel)
      .Property("sceneInfo", &A::sceneInfo)
      .Property("networkState", &A::networkState);
}

void BindSDKManager(lua_State* L) {
  using S = SDKManager;
  LuaBind::BindSingleton<Corvid::Singleton<S>, kiln::Behaviour>(L, "Singleton<SDKManager>");
  // The class object has a name because AddHandlers takes it by non-const reference, to which a
  // temporary could not bind.
  LuaBind::Class<S> sdk(L, "SDKManager");
  sdk.Base<Corvid::Singleton<S>>()
      .Method("Init", &S::Init)
      .Method("GetAppInfo", &S::GetAppInfo)
      .Method("GetAppVersion", &S::GetAppVersion)
      .Method("GetPackageName", &S::GetPackageName)
      .Method("HideSplash", &S::HideSplash)
      .Method("Login", &S::Login)
      .Method("Logout", &S::Logout)
      .Method("CreateRole", &S::CreateRole)
      .Method("UpdateRole", &S::UpdateRole)
      .Method("Pay", &S::Pay)
      .Method("Exit", &S::Exit)
      .Method("InstallApk", &S::InstallApk)
      .Method("CustomMethod", &S::CustomMethod);
  // Adds the answer methods to the script class too, so a script can call HandlerLogin and the
  // others directly, just as a platform message does.
  SDKManager::AddHandlers(sdk);
  // Nested classes are reached through their outer class's table.
  BindAppInfo(L);
}

// OnPause and OnResume have empty bodies in JavaManager, so a script may call them without any
// effect.
void BindJavaManager(lua_State* L) {
  using J = JavaManager;
  LuaBind::BindSingleton<Corvid::Singleton<J>, kiln::Behaviour>(L, "Singleton<JavaManager>");
  LuaBind::Class<J>(L, "JavaManager")
      .Base<Corvid::Singleton<J>>()
      .Method("Init", &J::Init)
      .Method("Login", &J::Login)
      .Method("Logout", &J::Logout)
      .Method("CreateRole", &J::CreateRole)
      .Method("UpdateRole", &J::UpdateRole)
      .Method("Pay", &J::Pay)
      .Method("Exit", &J::Exit)
      .Method("HideSplash", &J::HideSplash)
      .Method("InstallApk", &J::InstallApk)
      .Method("CustomMethod", &J::CustomMethod)
      .Method("OnPause", &J::OnPause)
      .Method("OnResume", &J::OnResume);
}

}  // namespace

// Instance is converted to the singleton base because that is the type bound here; IOSManager
// itself is not described to Lua.
void BindSDKClasses(lua_State* L) {
  BindSDKManager(L);
  BindJavaManager(L);
  // IOSManager has no class of its own for scripts: its instance shows the members of its base.
  LuaBind::Class<Corvid::Singleton<IOSManager>>(L, "Singleton<IOSManager>")
      .Base<kiln::Behaviour>()
      .StaticReadOnly("Instance", [] { return static_cast<Corvid::Singleton<IOSManager>*>(IOSManager::Instance()); });
}
