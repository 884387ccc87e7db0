/*
 * Copies script values off the Lua stack into a variant and pushes them back, passing strings by
 * length so that embedded zeros survive.
 */
#include "script/lua/Value.h"

namespace LuaBind {

Value Value::FromStack(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return Value();
    case LUA_TBOOLEAN: return Value(static_cast<bool>(lua_toboolean(L, idx)));
    case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(L, idx)));
    // Only real strings reach lua_tolstring. It would turn a number into text in place, which
    // breaks lua_next when that number is the key.
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return Value(std::string(s, len));
    }
    default: return Value(Ref::FromStack(L, idx));
  }
}

void Value::Push(lua_State* L) const {
  struct Pusher {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    void operator()(double n) const { lua_pushnumber(L, n); }
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const Ref& r) const { r.Push(L); }
  };
  std::visit(Pusher{L}, m_data);
}

const std::string& Value::string() const {
  // Static because the caller gets a reference, which must outlive this call.
  static const std::string empty;
  return isString() ? std::get<std::string>(m_data) : empty;
}

const Ref& Value::ref() const {
  static const Ref none;
  return isRef() ? std::get<Ref>(m_data) : none;
}

}  // namespace LuaBind
