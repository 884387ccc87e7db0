#include "script/lua/Traceback.h"

namespace LuaBind {

int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      message = lua_tostring(L, -1);
    else
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

CallResult ProtectedCall(lua_State* L, int nargs) {
  int base = lua_gettop(L) - nargs;  // the function
  if (!lua_checkstack(L, LUA_MINSTACK)) {
    lua_settop(L, base - 1);
    return CallResult::Failure("stack overflow");
  }
  lua_pushcfunction(L, Traceback);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, LUA_MULTRET, base);
  if (status != 0) {
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    std::string error = text ? std::string(text, len) : std::string("(error object is not a string)");
    lua_settop(L, base - 1);
    return CallResult::Failure(std::move(error));
  }
  std::vector<Value> values;
  int top = lua_gettop(L);
  values.reserve(top - base);
  for (int i = base + 1; i <= top; ++i) values.push_back(Value::FromStack(L, i));
  lua_settop(L, base - 1);
  return CallResult(std::move(values));
}

CallResult DoBuffer(lua_State* L, const char* data, size_t size, const char* chunkName) {
  if (luaL_loadbuffer(L, data, size, chunkName) != 0) {
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load failed";
    lua_pop(L, 1);
    return CallResult::Failure(std::move(error));
  }
  return ProtectedCall(L, 0);
}

CallResult DoString(lua_State* L, std::string_view code, const char* chunkName) {
  return DoBuffer(L, code.data(), code.size(), chunkName);
}

}  // namespace LuaBind
