/*
 * Keeps a script value alive in a registry slot, beside a shared token that tells whether the
 * state is still open and which thread owns it. New references are made by Pop; the destructor and
 * move assignment free theirs through Release.
 */
#include "script/lua/Ref.h"

#include <utility>

namespace LuaBind {

Ref::Ref(Ref&& other) noexcept
    : m_token(std::move(other.m_token)), m_ref(std::exchange(other.m_ref, LUA_NOREF)) {}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    // The old slot is freed first, while its own token is still here to reach the state.
    Release();
    m_token = std::move(other.m_token);
    m_ref = std::exchange(other.m_ref, LUA_NOREF);
  }
  return *this;
}

Ref Ref::FromStack(lua_State* L, int idx) {
  lua_pushvalue(L, idx);
  return Pop(L);
}

Ref Ref::Pop(lua_State* L) {
  Ref ref;
  ref.m_token = Token(L);
  // A nil gets LUA_REFNIL, which differs from LUA_NOREF, so a reference to nil still counts as
  // valid.
  ref.m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return ref;
}

Ref Ref::Copy() const {
  if (!valid()) return Ref();
  Push(m_token->main);
  return Pop(m_token->main);
}

void Ref::Release() {
  if (m_ref != LUA_NOREF && m_token && m_token->OnOtherThread()) {
    // The last owner may be a network thread: the registry is only touched on the state's own thread.
    m_token->frameQueue->Post([token = m_token, ref = m_ref] {
      // Tested when the job runs, since the state may close while it waits in the queue.
      if (token->alive) luaL_unref(token->main, LUA_REGISTRYINDEX, ref);
    });
  } else if (m_ref != LUA_NOREF && m_token && m_token->alive) {
    luaL_unref(m_token->main, LUA_REGISTRYINDEX, m_ref);
  }
  m_ref = LUA_NOREF;
  m_token.reset();
}

int Ref::type() const {
  if (!valid()) return LUA_TNONE;
  Push(m_token->main);
  int t = lua_type(m_token->main, -1);
  lua_pop(m_token->main, 1);
  return t;
}

void Ref::Push(lua_State* L) const {
  if (valid())
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
  else
    lua_pushnil(L);
}

}  // namespace LuaBind
