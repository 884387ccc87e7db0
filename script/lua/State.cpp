/*
 * Creates a Lua state with its libraries and bindings, and closes it at most once, since Close
 * nulls the pointer.
 */
#include "script/lua/State.h"

#include <new>

#include "script/lua/StateToken.h"

namespace LuaBind {

State::State() : m_L(luaL_newstate()) {
  if (!m_L) throw std::bad_alloc();
  luaL_openlibs(m_L);
  Open(m_L);
}

State::~State() { Close(); }

void State::Close() {
  if (m_L) lua_close(m_L);
  m_L = nullptr;
}

}  // namespace LuaBind
