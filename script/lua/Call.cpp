/*
 * Walks a dotted path from the globals table inside a protected call, because indexing may run
 * __index functions that raise; Resolve then keeps the result only if it is a function.
 */
#include "script/lua/Call.h"

#include "script/lua/Traceback.h"

namespace LuaBind {
namespace {

// upvalue-free: argument 1 is the path; returns the value or nil.
int WalkPath(lua_State* L) {
  size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  std::string_view rest(path, len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  while (true) {
    size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    int t = lua_type(L, -1);
    // Anything but a table or userdata ends the walk: for "a.b.c" with a.b nil, the step for c
    // gives nil instead of raising an error.
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return 1;
    rest = rest.substr(dot + 1);
  }
}

}  // namespace

Ref Lookup(lua_State* L, std::string_view path, std::string* error) {
  PushMessageHandler(L);
  int handler = lua_gettop(L);
  lua_pushcfunction(L, WalkPath);
  lua_pushlstring(L, path.data(), path.size());
  if (lua_pcall(L, 1, 1, handler) != 0) {
    const std::string text = ErrorText(L);
    if (error) *error = text;
    lua_settop(L, handler - 1);
    return Ref();
  }
  Ref ref = Ref::Pop(L);
  // Removes the message handler, which still lies beneath the result, so the stack ends as it
  // began.
  lua_pop(L, 1);
  return ref;
}

Function Resolve(lua_State* L, std::string_view path, std::string* error) {
  Ref ref = Lookup(L, path, error);
  if (ref.type() != LUA_TFUNCTION) return Function();
  return Function(std::move(ref));
}

}  // namespace LuaBind
