#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
// manager:CallFunction("Module.func", ...) returns the function's results.
int CallFunctionFromScript(lua_State* L) {
  auto* manager = LuaBind::Stack<LuaManager*>::check(L, 1);
  const char* name = luaL_checkstring(L, 2);
  if (!manager || !manager->state()) return 0;
  const int nargs = lua_gettop(L) - 2;
  if (!manager->state()->PushFunction(name, true)) return 0;
  lua_insert(L, 3);
  lua_call(L, nargs, LUA_MULTRET);  // errors propagate to the calling script as they are
  return lua_gettop(L) - 2;
}
}  // namespace

void BindScriptClasses(lua_State* L) {
  LuaBind::Class<LuaManager>(L, "Corvid.LuaManager")
      .Base<kiln::Behaviour>()
      .Method("InitStart", &LuaManager::InitStart)
      .Method("DoFile", [](LuaManager& m, const std::string& name) { return m.DoFile(name); })
      .Method("DoFileLT", [](LuaManager& m, const std::string& name) { return m.DoFileLT(name); })
      .RawMethod("CallFunction", CallFunctionFromScript)
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::CloseAtEndOfFrame)
      .Method("AddLuaSearchPath", &LuaManager::AddLuaSearchPath)
      .Method("RemoveLuaSearchPath", &LuaManager::RemoveLuaSearchPath)
      .Method("StopAllCoroutineByLua", &LuaManager::StopAllCoroutineByLua)
      .StaticReadOnly("Instance", &LuaManager::Instance);
}

}  // namespace Corvid
