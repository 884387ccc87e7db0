#pragma once
#include <functional>
#include <memory>
#include <string>

#include <lua.hpp>

#include "engine/Object.h"
#include "script/lua/Function.h"
#include "script/lua/Invoke.h"
#include "script/lua/StateToken.h"
#include "script/lua/Traceback.h"

namespace LuaBind {

template <class Sig>
class ScriptCallback;

// A script function wrapped as a C++ callable. Copies share one registry reference, released once
// by the last copy. Once the state closed, the function was released or the owner was destroyed, a
// call does nothing and returns R{}. Errors go to the state's error handler.
template <class R, class... A>
class ScriptCallback<R(A...)> {
 public:
  explicit ScriptCallback(Function fn) : m_fn(std::make_shared<Function>(std::move(fn))) {}

  void SetOwner(kiln::Object* owner) {
    m_owner = kiln::Handle<kiln::Object>(owner);
    m_hasOwner = owner != nullptr;
  }
  const Function& function() const { return *m_fn; }
  bool callable() const { return m_fn->valid() && (!m_hasOwner || m_owner); }

  // Called on another thread than the state's, the call is handed to the frame thread and R{} returned.
  R operator()(A... args) const {
    if (const auto& token = m_fn->ref().token(); token && token->OnOtherThread()) {
      token->frameQueue->Post([self = *this, ... args = std::move(args)]() mutable { self(std::move(args)...); });
      return R();
    }
    if (!callable()) return R();
    lua_State* L = m_fn->ref().state();
    int top = lua_gettop(L);
    if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + LUA_MINSTACK)) return R();
    PushMessageHandler(L);
    m_fn->ref().Push(L);
    (PushValue<A>(L, std::forward<A>(args)), ...);
    if (lua_pcall(L, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, top + 1) != 0) {
      std::string error = ErrorText(L);
      lua_settop(L, top);
      ReportError(L, error);
      return R();
    }
    if constexpr (std::is_void_v<R>) {
      lua_settop(L, top);
    } else {
      R result = Read(L);
      lua_settop(L, top);
      return result;
    }
  }

 private:
  // Reads the result without raising (no protected call is running here): a mismatch gives R{}.
  static R Read(lua_State* L) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<D, bool>) {
      return lua_toboolean(L, -1) != 0;
    } else {
      if (!Stack<D>::is(L, -1) || Refusal<D>(L, -1)) return R();
      return R(Stack<D>::check(L, -1));
    }
  }

  std::shared_ptr<Function> m_fn;
  kiln::Handle<kiln::Object> m_owner;
  bool m_hasOwner = false;
};

// std::function: nil is an empty function, a script function becomes a ScriptCallback. Pushing one
// made from a script gives the script function back; any other becomes a new script function.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static void push(lua_State* L, const F& fn) {
    if (!fn) {
      lua_pushnil(L);
    } else if (const auto* callback = fn.template target<ScriptCallback<R(A...)>>()) {
      callback->function().ref().Push(L);
    } else {
      PushFunction(L, fn);
    }
  }
  static F check(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return F();
    luaL_checktype(L, idx, LUA_TFUNCTION);
    return F(ScriptCallback<R(A...)>(Function(Ref::FromStack(L, idx))));
  }
  // nil is accepted by check, so overloads must see it as a match too.
  static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_isfunction(L, idx); }
  static const char* Name(lua_State*) { return "function"; }
};

}  // namespace LuaBind
