#include "script/lua/Traceback.h"

#include <string>

namespace LuaBind {

namespace {

// Pushes the message at index 1 with the traceback from `level` up.
void PushWithTraceback(lua_State* L, int level) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      message = lua_tostring(L, -1);
    else
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, level);
}

}  // namespace

int Traceback(lua_State* L) {
  PushWithTraceback(L, 1);
  return 1;
}

namespace {

const char kHandlerKey = 0;

// The last message the handler saw, in a plain table: [1] as raised, [2] with the traceback.
int Kept(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  return lua_gettop(L);
}

// __newindex of the table the handler assigns to: builds the traceback into kept[2]. Levels 0 and 1 are
// this function and the handler.
int KeepTraceback(lua_State* L) {
  lua_settop(L, 3);
  lua_replace(L, 1);
  lua_settop(L, 1);
  PushWithTraceback(L, 2);
  lua_rawseti(L, lua_upvalueindex(1), 2);
  return 0;
}

// The handler is a Lua function of two slots without calls, so it fits in the room left after an
// overflow; it keeps the message before anything that needs more (the traceback, through a metamethod).
// Keep it that small: one more slot and it is not entered at all.
constexpr const char kHandler[] = R"(
local kept, build = ...
return function(message)
  kept[1] = message
  build.message = message
  return kept[2]
end
)";

}  // namespace

void PushMessageHandler(lua_State* L) {
  const int kept = Kept(L);
  lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey) + 1);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) {
    lua_remove(L, kept);
    return;
  }
  lua_settop(L, kept - 1);
  lua_newtable(L);
  const int table = lua_gettop(L);
  lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
  lua_pushvalue(L, table);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_loadbuffer(L, kHandler, sizeof kHandler - 1, "=message handler");
  lua_pushvalue(L, table);
  lua_newtable(L);  // build: empty, so every assignment reaches __newindex
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, table);
  lua_pushcclosure(L, KeepTraceback, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  lua_call(L, 2, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey) + 1);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_remove(L, table);
}

std::string ErrorText(lua_State* L) {
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  std::string error = text ? std::string(text, len) : std::string("(error object is not a string)");
  const int kept = Kept(L);
  if (lua_istable(L, kept)) {
    lua_rawgeti(L, kept, 1);
    if (error == "error in error handling" && lua_type(L, -1) == LUA_TSTRING)
      error = std::string(lua_tostring(L, -1)) + "\n(no stack traceback: the script stack is full)";
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, kept, 1);
  }
  lua_settop(L, kept - 1);
  return error;
}

CallResult ProtectedCall(lua_State* L, int nargs) {
  int base = lua_gettop(L) - nargs;  // the function
  if (!lua_checkstack(L, LUA_MINSTACK)) {
    lua_settop(L, base - 1);
    return CallResult::Failure("stack overflow");
  }
  PushMessageHandler(L);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, LUA_MULTRET, base);
  if (status != 0) {
    std::string error = ErrorText(L);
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
