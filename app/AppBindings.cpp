/*
 * Publishes the app's settings and its game manager to Lua. BindAppClasses takes one lua_State and
 * runs two private steps on it: the settings are bound purely as statics, while the game manager
 * is bound as a component class with a start method, a static way to the running instance and the
 * fields it lists itself. Nothing is stored here between calls, so a further Lua state needs its
 * own call.
 */
#include "app/AppBindings.h"
#include "app/GameManager.h"
#include "base/AppConst.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
// Nothing of AppConst is bound per object. Entries made with StaticProperty can be written by
// scripts as well as read; those made with StaticReadOnly can only be read. The text settings
// returned through lambdas are built as a new std::string at each read.
void BindAppConst(lua_State* L) {
  using A = AppConst;
  LuaBind::Class<A>(L, "Corvid.AppConst")
      .Constructor<>()
      .Static("initPlatform", &A::initPlatform)
      .Static("GetTDAppId", &A::GetTDAppId)
      .StaticReadOnly("DebugMode", [] { return A::DebugMode; })
      .StaticReadOnly("UpdateMode", [] { return A::UpdateMode; })
      .StaticReadOnly("LuaBundleMode", [] { return A::LuaBundleMode; })
      .StaticReadOnly("ExampleMode", [] { return A::ExampleMode; })
      .StaticReadOnly("LuaByteMode", [] { return A::LuaByteMode; })
      .StaticReadOnly("LuaDecryptMode", [] { return A::LuaDecryptMode; })
      .StaticReadOnly("TimerInterval", [] { return A::TimerInterval; })
      .StaticReadOnly("GameFrameRate", [] { return A::GameFrameRate; })
      .StaticReadOnly("AppName", [] { return std::string(A::AppName); })
      .StaticReadOnly("LuaTempDir", [] { return std::string(A::LuaTempDir); })
      .StaticReadOnly("ExtName", [] { return std::string(A::ExtName); })
      .StaticReadOnly("AppPrefix", [] { return std::string(A::AppPrefix); })
      .StaticReadOnly("AssetDir", [] { return std::string(A::AssetDir); })
      .StaticProperty("UpdateURL", &A::UpdateURL)
      .StaticProperty("VersionCode", &A::VersionCode)
      .StaticProperty("HallResVersionCode", &A::HallResVersionCode)
      .StaticProperty("Language", &A::Language)
      .StaticProperty("KeepAliveAsset", &A::KeepAliveAsset)
      .StaticProperty("HTTP_URL", &A::HTTP_URL)
      .StaticProperty("RES_URL", &A::RES_URL)
      .StaticProperty("UserId", &A::UserId)
      .StaticProperty("EncryptKey", &A::EncryptKey)
      .StaticProperty("m_bEditorMode", &A::m_bEditorMode)
      .StaticProperty("IsNewVersionClearRes", &A::IsNewVersionClearRes)
      .StaticProperty("ScreenWidth", &A::ScreenWidth)
      .StaticProperty("ScreenHeight", &A::ScreenHeight)
      .StaticProperty("ZSocketAddress", &A::ZSocketAddress)
      .StaticProperty("ZSocketPort", &A::ZSocketPort)
      .StaticProperty("GSocketAddress", &A::GSocketAddress)
      .StaticProperty("GSocketPort", &A::GSocketPort)
      .StaticProperty("FSocketAddress", &A::FSocketAddress)
      .StaticProperty("FSocketPort", &A::FSocketPort)
      .StaticProperty("Platform", &A::Platform)
      .StaticProperty("Channel", &A::Channel)
      .StaticProperty("TDAppIds", &A::TDAppIds)
      .StaticProperty("IsTDEnable", &A::IsTDEnable)
      .StaticProperty("GameConfigXml", &A::GameConfigXml)
      .StaticReadOnly("WebUrl", &A::WebUrl)
      .StaticReadOnly("ServerStr", &A::ServerStr)
      .StaticReadOnly("ServerListUrl", &A::ServerListUrl)
      .StaticReadOnly("ServerConfigUrl", &A::ServerConfigUrl)
      .StaticReadOnly("FrameworkRoot", &A::FrameworkRoot);
}

void BindGameManager(lua_State* L) {
  // Held in a named variable, because the fields are added after the chained calls, one at a time.
  LuaBind::Class<GameManager> game(L, "Corvid.GameManager");
  // The named base is kiln::Behaviour, so the manager lookups of the classes in between are not
  // offered to scripts by this binding.
  game.Base<kiln::Behaviour>()
      .Method("OnResourceInited", &GameManager::OnResourceInited)
      .StaticReadOnly("Instance", &GameManager::Instance);
  // The parameter is auto because the member pointers differ in type: two point to int and one to
  // std::string. A field added to ForEachField reaches Lua without a change here.
  GameManager::ForEachField([&](const char* name, auto member) { game.Property(name, member); });
}
}  // namespace

void BindAppClasses(lua_State* L) {
  BindAppConst(L);
  BindGameManager(L);
}

}  // namespace Corvid
