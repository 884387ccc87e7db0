#pragma once
#include <utility>

#include <lua.hpp>

#include "script/lua/CallResult.h"
#include "script/lua/Ref.h"
#include "script/lua/StackFwd.h"
#include "script/lua/Traceback.h"

namespace LuaBind {

// A handle to a script function. Calls are protected with the traceback handler.
class Function {
 public:
  Function() = default;
  explicit Function(Ref ref) : m_ref(std::move(ref)) {}
  // An empty handle unless idx holds a function.
  static Function FromStack(lua_State* L, int idx) {
    return lua_isfunction(L, idx) ? Function(Ref::FromStack(L, idx)) : Function();
  }

  bool valid() const { return m_ref.valid(); }
  explicit operator bool() const { return valid(); }
  const Ref& ref() const { return m_ref; }
  void Release() { m_ref.Release(); }

  // Bound objects passed as temporaries reach the script as owned copies, lvalues as references.
  template <class... A>
  CallResult Call(A&&... args) const {
    lua_State* L = m_ref.state();
    if (!L) return CallResult::Failure("call through a released function handle or a closed state");
    if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + LUA_MINSTACK)) return CallResult::Failure("stack overflow");
    m_ref.Push(L);
    (PushValue<A>(L, std::forward<A>(args)), ...);
    return ProtectedCall(L, static_cast<int>(sizeof...(A)));
  }

 private:
  Ref m_ref;
};

}  // namespace LuaBind

#include "script/lua/Stack.h"
