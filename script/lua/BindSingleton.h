#pragma once
#include <lua.hpp>

#include "script/lua/Class.h"

namespace LuaBind {

// Binds S, the singleton base of a host class, as a class of its own under `name` whose one member is
// S.Instance: S::Instance(), the shared instance (with its own class's members once that is bound).
template <class S, class... Bases>
Class<S> BindSingleton(lua_State* L, const char* name) {
  Class<S> c(L, name);
  (c.template Base<Bases>(), ...);
  c.StaticReadOnly("Instance", [] { return S::Instance(); });
  return c;
}

}  // namespace LuaBind
