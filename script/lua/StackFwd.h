#pragma once
#include <lua.hpp>

namespace LuaBind {

// Push, check and type-test of one C++ type on the Lua stack; specialisations are in Stack.h.
// `is` is a strict type test (used to choose overloads); `check` converts the ordinary Lua way
// (numeric strings are numbers) and raises the ordinary argument error on a mismatch.
template <class T>
struct Stack;

// Pushes a C++ value; bound objects passed by lvalue are pushed as references, rvalues as owned copies.
template <class V>
void PushValue(lua_State* L, V&& value);

// Why a value that passes Stack<T>::is would still fail Stack<T>::check (a number out of the integer's
// range, a destroyed object, such an element in a table), or null. Never raises, so a caller can refuse
// the value before any C++ object exists, and host code can read values without a protected call.
template <class T>
const char* Refusal(lua_State* L, int idx) {
  if constexpr (requires { Stack<T>::Refuse(L, idx); })
    return Stack<T>::Refuse(L, idx);
  else
    return nullptr;
}

inline int AbsIndex(lua_State* L, int idx) {
  return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1;
}

}  // namespace LuaBind
