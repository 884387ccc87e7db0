#pragma once
#include <array>
#include <cstddef>

#include <lua.hpp>

#include "engine/Math.h"
#include "script/lua/ClassInfo.h"
#include "script/lua/StackFwd.h"

namespace LuaBind {

namespace detail {

// A small engine value as a plain table of numbers: {x=, y=, z=} or {r=, g=, b=, a=}. Pushed, the table
// gets the scripts' own class of that name as its metatable when they define a global table of it (say a
// `Vector3` module with `New`), so its methods work on what the host returns; checked, any table with the
// numeric fields does. `Optional` trailing fields may be missing and then take their defaults.
template <class T, size_t N, size_t Optional = 0>
struct NumberTableStack {
  using Fields = std::array<const char*, N>;
  using Members = std::array<float T::*, N>;

  static void push(lua_State* L, const T& value, const char* global, const Fields& names, const Members& members) {
    lua_createtable(L, 0, static_cast<int>(N));
    for (size_t i = 0; i < N; ++i) {
      lua_pushnumber(L, static_cast<lua_Number>(value.*members[i]));
      lua_setfield(L, -2, names[i]);
    }
    // Raw: a strict-globals guard on _G must not see the host looking.
    lua_pushstring(L, global);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1))
      lua_setmetatable(L, -2);
    else
      lua_pop(L, 1);
  }
  static bool is(lua_State* L, int idx, const Fields& names) {
    idx = AbsIndex(L, idx);
    if (!lua_istable(L, idx)) return false;
    for (size_t i = 0; i < N; ++i) {
      lua_pushstring(L, names[i]);
      lua_rawget(L, idx);
      const int type = lua_type(L, -1);
      lua_pop(L, 1);
      if (type != LUA_TNUMBER && !(i >= N - Optional && type == LUA_TNIL)) return false;
    }
    return true;
  }
  static T check(lua_State* L, int idx, const char* name, const Fields& names, const Members& members, T value) {
    idx = AbsIndex(L, idx);
    if (!is(L, idx, names)) luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got %s", name, TypeNameOf(L, idx)));
    for (size_t i = 0; i < N; ++i) {
      lua_pushstring(L, names[i]);
      lua_rawget(L, idx);
      if (!lua_isnil(L, -1)) value.*members[i] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    return value;
  }
};

}  // namespace detail

template <>
struct Stack<kiln::Vector3> {
  using Base = detail::NumberTableStack<kiln::Vector3, 3>;
  static constexpr Base::Fields kNames{"x", "y", "z"};
  static constexpr Base::Members kMembers{&kiln::Vector3::x, &kiln::Vector3::y, &kiln::Vector3::z};
  static void push(lua_State* L, const kiln::Vector3& v) { Base::push(L, v, "Vector3", kNames, kMembers); }
  static kiln::Vector3 check(lua_State* L, int idx) { return Base::check(L, idx, "Vector3", kNames, kMembers, {}); }
  static bool is(lua_State* L, int idx) { return Base::is(L, idx, kNames); }
  static const char* Name(lua_State*) { return "Vector3"; }
};

template <>
struct Stack<kiln::Vector2> {
  using Base = detail::NumberTableStack<kiln::Vector2, 2>;
  static constexpr Base::Fields kNames{"x", "y"};
  static constexpr Base::Members kMembers{&kiln::Vector2::x, &kiln::Vector2::y};
  static void push(lua_State* L, const kiln::Vector2& v) { Base::push(L, v, "Vector2", kNames, kMembers); }
  static kiln::Vector2 check(lua_State* L, int idx) { return Base::check(L, idx, "Vector2", kNames, kMembers, {}); }
  static bool is(lua_State* L, int idx) { return Base::is(L, idx, kNames); }
  static const char* Name(lua_State*) { return "Vector2"; }
};

template <>
struct Stack<kiln::Quaternion> {
  using Base = detail::NumberTableStack<kiln::Quaternion, 4>;
  static constexpr Base::Fields kNames{"x", "y", "z", "w"};
  static constexpr Base::Members kMembers{&kiln::Quaternion::x, &kiln::Quaternion::y, &kiln::Quaternion::z,
                                          &kiln::Quaternion::w};
  static void push(lua_State* L, const kiln::Quaternion& q) { Base::push(L, q, "Quaternion", kNames, kMembers); }
  static kiln::Quaternion check(lua_State* L, int idx) {
    return Base::check(L, idx, "Quaternion", kNames, kMembers, {});
  }
  static bool is(lua_State* L, int idx) { return Base::is(L, idx, kNames); }
  static const char* Name(lua_State*) { return "Quaternion"; }
};

// Alpha may be left out: opaque.
template <>
struct Stack<kiln::Color> {
  using Base = detail::NumberTableStack<kiln::Color, 4, 1>;
  static constexpr Base::Fields kNames{"r", "g", "b", "a"};
  static constexpr Base::Members kMembers{&kiln::Color::r, &kiln::Color::g, &kiln::Color::b, &kiln::Color::a};
  static void push(lua_State* L, const kiln::Color& c) { Base::push(L, c, "Color", kNames, kMembers); }
  static kiln::Color check(lua_State* L, int idx) { return Base::check(L, idx, "Color", kNames, kMembers, {0, 0, 0, 1}); }
  static bool is(lua_State* L, int idx) { return Base::is(L, idx, kNames); }
  static const char* Name(lua_State*) { return "Color"; }
};

}  // namespace LuaBind
