/*
 * Gives one shared spelling for the registration names of managers, so that code which registers a
 * manager and code which looks it up can use the same constant. Some texts differ from their
 * constant: Lua holds "LuaScriptMgr", Timer holds "TimeManager".
 */
#pragma once

namespace Corvid {

// Names under which managers are registered with the facade.
struct ManagerName {
  static constexpr const char* Lua = "LuaScriptMgr";
  static constexpr const char* Game = "GameManager";
  static constexpr const char* Timer = "TimeManager";
  static constexpr const char* Sound = "SoundManager";
  static constexpr const char* Panel = "PanelManager";
  static constexpr const char* Network = "NetworkManager";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Thread = "ThreadManager";
  static constexpr const char* ObjectPool = "ObjectPoolManager";
  static constexpr const char* NetworkZ = "NetworkZManager";
  static constexpr const char* NetworkF = "NetworkFManager";
  static constexpr const char* NetworkG = "NetworkGManager";
};

}  // namespace Corvid
