#pragma once
#include <lua.hpp>

#include "script/lua/StateToken.h"

namespace LuaBind {

// A registry reference to a script value, with the state it lives in. Released exactly once, by
// its last owner, and never after the state closed. Move-only; Copy() makes a second reference.
class Ref {
 public:
  Ref() = default;
  ~Ref() { Release(); }
  Ref(Ref&& other) noexcept;
  Ref& operator=(Ref&& other) noexcept;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // References the value at idx (any thread of the state).
  static Ref FromStack(lua_State* L, int idx);
  // References the value on top and pops it.
  static Ref Pop(lua_State* L);

  [[nodiscard]] Ref Copy() const;
  void Release();

  // Holds a value (possibly nil) of a state that is still open.
  bool valid() const { return m_ref != LUA_NOREF && m_token && m_token->alive; }
  explicit operator bool() const { return valid(); }
  // The main state, or nullptr once closed or released.
  lua_State* state() const { return valid() ? m_token->main : nullptr; }
  // The Lua type (LUA_TNONE if not valid).
  int type() const;
  int id() const { return m_ref; }
  const StateToken& token() const { return m_token; }

  // Pushes the value (nil if not valid) onto L, a thread of the same state.
  void Push(lua_State* L) const;

 private:
  StateToken m_token;
  int m_ref = LUA_NOREF;
};

}  // namespace LuaBind
