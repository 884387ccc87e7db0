#include "script/HostClasses.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {
// Util.CallMethod(module, func, ...) returns the function's results; nothing without a script manager.
int CallMethodFromScript(lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  const char* func = luaL_checkstring(L, 2);
  bool failed = false;
  int count = 0;
  {  // every C++ object is gone before the error is raised
    std::vector<LuaBind::Value> args;
    for (int i = 3; i <= lua_gettop(L); ++i) args.push_back(LuaBind::Value::FromStack(L, i));
    try {
      if (auto results = Util::CallMethod(module, func, args)) {
        for (const auto& value : *results) value.Push(L);
        count = static_cast<int>(results->size());
      }
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : count;
}
}  // namespace

void BindUtilClasses(lua_State* L) {
  LuaBind::Class<Util>(L, "Corvid.Util")
      .Constructor<>()
      .StaticReadOnly("DataPath", &Util::DataPath)
      .RawStatic("CallMethod", CallMethodFromScript)
      .Static("CallLuaMethod", [](const std::string& module, const std::string& func) { Util::CallLuaMethod(module, func); })
      .Static("ClearMemory", &Util::ClearMemory)
      .Static("Log", &Util::Log)
      .Static("LogWarning", &Util::LogWarning)
      .Static("LogError", &Util::LogError);
}

}  // namespace Corvid
