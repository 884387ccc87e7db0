#pragma once
#include <cassert>
#include <exception>

#include <lua.hpp>

#include "script/lua/Error.h"

namespace LuaBind {

// Runs body, turning a C++ exception into its message on top of the stack and a false result; for an
// ArgError, `badArg` (if given) receives its argument, else 0.
// The caller raises the Lua error after this returns: raising inside a catch block would jump
// over the exception's cleanup. Lua errors pass through untouched (never catch(...) here).
template <class Body>
bool Guard(lua_State* L, Body&& body, int* badArg = nullptr) {
  if (badArg) *badArg = 0;
  try {
    body();
    return true;
  } catch (const ArgError& e) {
    lua_pushstring(L, e.what());
    if (badArg) *badArg = e.arg();
  } catch (const Error& e) {
    lua_pushstring(L, e.what());
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
  }
  return false;
}

// In debug builds, checks that a binding leaves exactly its arguments and its results.
class StackGuard {
 public:
#ifndef NDEBUG
  explicit StackGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
  int Done(int results) const {
    assert(lua_gettop(m_L) == m_top + results && "binding left the stack unbalanced");
    return results;
  }

 private:
  lua_State* m_L;
  int m_top;
#else
  explicit StackGuard(lua_State*) {}
  int Done(int results) const { return results; }
#endif
};

}  // namespace LuaBind
