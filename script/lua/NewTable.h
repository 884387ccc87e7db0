#pragma once
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "script/lua/Stack.h"

namespace LuaBind {

// A table that host code describes without a state and returns to scripts: every push makes a new
// table. Keys and values are anything the binder pushes, NewTable too, so tables nest.
class NewTable {
 public:
  // A nil or NaN key is skipped when the table is made, as a table cannot hold it. Bound objects are
  // stored as owned copies; C strings are copied.
  template <class K, class V>
  NewTable& Set(K&& key, V&& value) {
    m_entries.push_back([k = Stored<K>(std::forward<K>(key)), v = Stored<V>(std::forward<V>(value))](lua_State* L) {
      PushOne(L, k);
      PushOne(L, v);
    });
    return *this;
  }

  // Throws Error when the stack has no room (tables nested too deeply).
  void Push(lua_State* L) const;

 private:
  template <class X>
  using Stored = std::conditional_t<std::is_same_v<std::decay_t<X>, const char*> || std::is_same_v<std::decay_t<X>, char*>,
                                    std::string, std::decay_t<X>>;

  template <class S>
  static void PushOne(lua_State* L, const S& v) {
    if constexpr (BoundClass<S>)
      PushValue<S>(L, S(v));
    else
      PushValue<const S&>(L, v);
  }

  std::vector<std::function<void(lua_State*)>> m_entries;
};

template <>
struct Stack<NewTable> {
  static void push(lua_State* L, const NewTable& t) { t.Push(L); }
  static const char* Name(lua_State*) { return "table"; }
};

}  // namespace LuaBind
