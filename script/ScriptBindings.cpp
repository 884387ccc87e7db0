/*
 * Exposes LuaManager to scripts. Most entries forward to the manager; CallFunction instead looks
 * up the function and returns it with its arguments as a TailCall, so it does not run the function
 * itself.
 */
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
// manager:CallFunction("Module.func", ...) returns the function's results; its errors reach the calling
// script as they are.
LuaBind::TailCall CallFunction(LuaManager& manager, const char* name, LuaBind::Varargs<LuaBind::Value> args) {
  LuaBind::TailCall call;
  LuaState* state = manager.state();
  // Without a state or a function the default TailCall is returned. A failed PushFunction leaves
  // nothing on the stack, so there is nothing to pop.
  if (!state || !state->PushFunction(name, true)) return call;
  // PushFunction left the function on top of the stack; Pop takes it off again into a reference.
  call.function = LuaBind::Function(LuaBind::Ref::Pop(state->L()));
  call.args = std::move(args);
  return call;
}
}  // namespace

void BindScriptClasses(lua_State* L) {
  LuaBind::Class<LuaManager>(L, "Corvid.LuaManager")
      .Base<kiln::Behaviour>()
      .Method("InitStart", &LuaManager::InitStart)
      .Method("DoFile", [](LuaManager& m, const std::string& name) { return m.DoFile(name); })
      .Method("DoFileLT", [](LuaManager& m, const std::string& name) { return m.DoFileLT(name); })
      .Method("CallFunction", &CallFunction)
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::CloseAtEndOfFrame)
      .Method("AddLuaSearchPath", &LuaManager::AddLuaSearchPath)
      .Method("RemoveLuaSearchPath", &LuaManager::RemoveLuaSearchPath)
      .Method("StopAllCoroutineByLua", &LuaManager::StopAllCoroutineByLua)
      .StaticReadOnly("Instance", &LuaManager::Instance);
}

}  // namespace Corvid
