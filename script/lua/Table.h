#pragma once
#include <optional>
#include <utility>

#include <lua.hpp>

#include "script/lua/Ref.h"
#include "script/lua/StackFwd.h"
#include "script/lua/Value.h"

namespace LuaBind {

// A handle to a script table. Reads and writes are raw (no metamethods), so host code never
// runs script code or raises through them.
class Table {
 public:
  Table() = default;
  explicit Table(Ref ref) : m_ref(std::move(ref)) {}
  static Table New(lua_State* L) {
    lua_newtable(L);
    return Table(Ref::Pop(L));
  }
  static Table FromStack(lua_State* L, int idx) {
    return lua_istable(L, idx) ? Table(Ref::FromStack(L, idx)) : Table();
  }

  bool valid() const { return m_ref.valid(); }
  explicit operator bool() const { return valid(); }
  const Ref& ref() const { return m_ref; }

  // The value under key if it has type V (and converts: an integer in range, a live object).
  template <class V, class K>
  std::optional<V> Get(const K& key) const {
    lua_State* L = m_ref.state();
    if (!L) return std::nullopt;
    PushField(L, key);
    std::optional<V> out;
    if (Stack<V>::is(L, -1) && !Refusal<V>(L, -1)) out = V(Stack<V>::check(L, -1));
    lua_pop(L, 1);
    return out;
  }

  template <class K>
  Value GetValue(const K& key) const {
    lua_State* L = m_ref.state();
    if (!L) return Value();
    PushField(L, key);
    Value v = Value::FromStack(L, -1);
    lua_pop(L, 1);
    return v;
  }

  // A nil or NaN key is ignored (rawset would raise outside any protected call). Bound objects
  // passed as temporaries are stored as owned copies.
  template <class K, class V>
  void Set(K&& key, V&& value) const {
    lua_State* L = PushTable();
    if (!L) return;
    PushValue<K>(L, std::forward<K>(key));
    if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1))) {
      lua_pop(L, 2);
      return;
    }
    PushValue<V>(L, std::forward<V>(value));
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }

  size_t Length() const {
    lua_State* L = m_ref.state();
    if (!L) return 0;
    m_ref.Push(L);
    size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
  }

  // Calls f(const Value& key, const Value& value) for every entry.
  template <class F>
  void ForEach(F&& f) const {
    lua_State* L = PushTable();
    if (!L) return;
    int t = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
      Value key = Value::FromStack(L, -2);
      Value value = Value::FromStack(L, -1);
      lua_pop(L, 1);
      f(key, value);
    }
    lua_pop(L, 1);
  }

 private:
  // Pushes the table and returns its state; null (nothing pushed) when closed or not a table.
  lua_State* PushTable() const {
    lua_State* L = m_ref.state();
    if (!L) return nullptr;
    m_ref.Push(L);
    if (lua_istable(L, -1)) return L;
    lua_pop(L, 1);
    return nullptr;
  }

  template <class K>
  void PushField(lua_State* L, const K& key) const {
    m_ref.Push(L);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    PushValue<const K&>(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
  }

  Ref m_ref;
};

}  // namespace LuaBind

#include "script/lua/Stack.h"
