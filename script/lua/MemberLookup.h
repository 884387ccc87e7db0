#pragma once
#include <lua.hpp>

#include "script/lua/ClassInfo.h"

namespace LuaBind::detail {

// Pushes table[key] and returns true if it is not nil; pushes nothing otherwise.
inline bool Lookup(lua_State* L, int tableRef, int keyIdx) {
  if (tableRef == LUA_NOREF) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushvalue(L, keyIdx);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Visits the class, then its bases depth first; stops when fn returns true.
template <class Fn>
bool Walk(ClassInfo* c, Fn& fn) {
  if (fn(c)) return true;
  for (const ClassInfo::BaseLink& link : c->bases)
    if (Walk(link.base, fn)) return true;
  return false;
}

inline ClassInfo* UpvalueClass(lua_State* L) {
  return static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

inline const char* KeyText(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : luaL_typename(L, idx);
}

// Calls the setter below its `nargs` arguments on the stack. Called from a metamethod, the setter's own
// errors would read "bad argument #1 to '?'" with no script line; they are raised again from here, at the
// assigning script's line, as "cannot set Class.Member: <why>".
void CallSetter(lua_State* L, int nargs, const char* className, const char* member);

}  // namespace LuaBind::detail
