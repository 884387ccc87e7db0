/*
 * Converts values between C++ and the Lua stack, with the rules for each C++ type chosen by
 * template specialisation. PushValue is the way in for pushing: it strips const and references,
 * borrows bound lvalues, makes owned objects of bound rvalues and hands other types to their own
 * rules. Containers and optionals apply the rules of their element type in turn. When reading, the
 * strict type test comes first and the refusal second, because a refusal may assume the type is
 * right; check then converts, and containers run both tests over their contents before they build
 * anything.
 */
#pragma once
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "script/lua/ClassInfo.h"
#include "script/lua/Function.h"
#include "script/lua/Ref.h"
#include "script/lua/StackFwd.h"
#include "script/lua/Table.h"
#include "script/lua/Value.h"

namespace LuaBind {

// Any other class type is a bound host class: pushed by value it becomes an owned copy; checked,
// it is a reference to the object inside the userdata.
template <class T>
struct Stack {
  // A type that no specialisation matches lands here; a union or a plain reference, for example,
  // stops the build with this message.
  static_assert(std::is_class_v<T>, "no Stack traits for this type");
  static constexpr bool kBound = true;
  static void push(lua_State* L, const T& value);
  static T& check(lua_State* L, int idx) {
    // A reference cannot stand for nil, so nil is an error here, while the pointer form turns it
    // into nullptr.
    if (lua_isnoneornil(L, idx))
      luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got nil", ClassOf<T>(L).name.c_str()));
    return *static_cast<T*>(CheckObject(L, idx, &ClassOf<T>(L)));
  }
  static bool is(lua_State* L, int idx) { return IsObject(L, idx, &ClassOf<T>(L)); }
  static const char* Refuse(lua_State* L, int idx) { return BoxRefusal(L, idx); }
  static const char* Name(lua_State* L) { return ClassOf<T>(L).name.c_str(); }
};

// In this header only the primary template has kBound, so a type with its own specialisation is
// not bound. Such a specialisation must be declared before the type is first tested, or the
// primary template is chosen for it.
template <class T>
concept BoundClass = requires { Stack<T>::kBound; };

template <>
struct Stack<bool> {
  static void push(lua_State* L, bool b) { lua_pushboolean(L, b); }
  // Follows Lua truth: nil, false and a missing argument give false, while 0 and an empty string
  // give true. Only the type test insists on a real boolean.
  static bool check(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static const char* Name(lua_State*) { return "boolean"; }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Stack<T> {
  // Lua numbers are doubles, so a 64-bit integer is sure to arrive exactly only up to 2^53 in
  // magnitude.
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T check(lua_State* L, int idx) {
    lua_Number n = luaL_checknumber(L, idx);
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined in C++. A fraction is no error and is cut towards zero: 2.9 becomes 2.
    if (!Fits(n)) luaL_argerror(L, idx, "number out of range");
    return static_cast<T>(n);
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  // lua_tonumber gives 0 for a non-number, which fits, so this answer means something only once
  // the type test has passed.
  static const char* Refuse(lua_State* L, int idx) { return Fits(lua_tonumber(L, idx)) ? nullptr : "number out of range"; }
  // Bounds as exact doubles: min is 0 or a power of two, the upper bound is exclusive. NaN fails both.
  static bool Fits(lua_Number n) {
    // For int8_t the range is -128 <= n < 128, so 127.5 passes and becomes 127, but -128.5 fails.
    // For uint64_t the upper bound is 2^64; its largest value would round up to 2^64 as a double,
    // so comparing with <= against that would let 2^64 through.
    const lua_Number lo = static_cast<lua_Number>(std::numeric_limits<T>::min());
    const lua_Number hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
    return n >= lo && n < hi;
  }
  static const char* Name(lua_State*) { return "number"; }
};

template <class T>
  requires std::is_floating_point_v<T>
struct Stack<T> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  // There is no range test, so NaN and infinity pass through.
  static T check(lua_State* L, int idx) { return static_cast<T>(luaL_checknumber(L, idx)); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static const char* Name(lua_State*) { return "number"; }
};

template <class T>
  requires std::is_enum_v<T>
struct Stack<T> {
  using U = std::underlying_type_t<T>;
  static void push(lua_State* L, T v) { Stack<U>::push(L, static_cast<U>(v)); }
  // The range is that of the underlying type, not of the named enumerators: an enum over uint8_t
  // accepts 200 even if it names only three values.
  static T check(lua_State* L, int idx) { return static_cast<T>(Stack<U>::check(L, idx)); }
  static bool is(lua_State* L, int idx) { return Stack<U>::is(L, idx); }
  static const char* Refuse(lua_State* L, int idx) { return Refusal<U>(L, idx); }
  static const char* Name(lua_State*) { return "number"; }
};

template <>
struct Stack<const char*> {
  static void push(lua_State* L, const char* s) {
    // lua_pushstring copies the text, so the caller's buffer may go away afterwards.
    if (s)
      lua_pushstring(L, s);
    else
      lua_pushnil(L);
  }
  // The pointer belongs to Lua and lasts only while the string stays reachable. A number in the
  // slot is converted to a string in place.
  static const char* check(lua_State* L, int idx) { return luaL_checkstring(L, idx); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* Name(lua_State*) { return "string"; }
};

template <>
struct Stack<std::string> {
  // The explicit length keeps zero bytes inside the string, here and in check.
  static void push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
  static std::string check(lua_State* L, int idx) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, idx, &len);
    return std::string(s, len);
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* Name(lua_State*) { return "string"; }
};

// A checked view points into the Lua string: valid while that value stays on the stack.
template <>
struct Stack<std::string_view> {
  static void push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
  static std::string_view check(lua_State* L, int idx) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, idx, &len);
    return std::string_view(s, len);
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* Name(lua_State*) { return "string"; }
};

template <>
struct Stack<std::nullptr_t> {
  static void push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static std::nullptr_t check(lua_State* L, int idx) {
    // A missing argument counts as nil.
    if (!lua_isnoneornil(L, idx)) luaL_typerror(L, idx, "nil");
    return nullptr;
  }
  static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
  static const char* Name(lua_State*) { return "nil"; }
};

template <class T>
struct Stack<std::optional<T>> {
  // A bound object is pushed as a reference into this optional, so the optional must outlive the
  // script's use of it.
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v)
      PushValue<const T&>(L, *v);
    else
      lua_pushnil(L);
  }
  // A temporary's object is copied, not borrowed.
  static void push(lua_State* L, std::optional<T>&& v) {
    if (v)
      PushValue<T>(L, std::move(*v));
    else
      lua_pushnil(L);
  }
  static std::optional<T> check(lua_State* L, int idx) {
    // Only nil or a missing argument gives an empty optional; for an optional bool, false is a
    // value.
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return std::optional<T>(Stack<T>::check(L, idx));
  }
  static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::is(L, idx); }
  static const char* Refuse(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? nullptr : Refusal<T>(L, idx); }
  static const char* Name(lua_State* L) { return Stack<T>::Name(L); }
};

namespace detail {

// Raises before any C++ container exists, so the error never skips a destructor.
template <class T>
void CheckElements(lua_State* L, int idx, int n) {
  // idx must be absolute, since each element pushed would shift a relative one.
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    if (!Stack<T>::is(L, -1))
      luaL_argerror(L, idx, lua_pushfstring(L, "element [%d]: %s expected, got %s", i, Stack<T>::Name(L),
                                            TypeNameOf(L, -1)));
    // Catches values of the right type that check would still reject. For int8_t elements {1, 300}
    // both are numbers, but the second raises "element [2]: number out of range".
    if (const char* why = Refusal<T>(L, -1)) luaL_argerror(L, idx, lua_pushfstring(L, "element [%d]: %s", i, why));
    lua_pop(L, 1);
  }
}

template <class K, class V>
void CheckEntries(lua_State* L, int idx) {
  // lua_next takes the previous key off the stack and pushes the next pair; nil starts the walk.
  // Each round therefore pops only the value and leaves the key for the next call.
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (!Stack<K>::is(L, -2))
      luaL_argerror(L, idx, lua_pushfstring(L, "key: %s expected, got %s", Stack<K>::Name(L), TypeNameOf(L, -2)));
    if (!Stack<V>::is(L, -1))
      luaL_argerror(L, idx, lua_pushfstring(L, "value: %s expected, got %s", Stack<V>::Name(L), TypeNameOf(L, -1)));
    if (const char* why = Refusal<K>(L, -2)) luaL_argerror(L, idx, lua_pushfstring(L, "key: %s", why));
    if (const char* why = Refusal<V>(L, -1)) luaL_argerror(L, idx, lua_pushfstring(L, "value: %s", why));
    lua_pop(L, 1);
  }
}

// The first refusal among the elements 1..n of the table at idx; the stack is left as it was.
template <class T>
const char* RefuseElements(lua_State* L, int idx, int n) {
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    const char* why = Refusal<T>(L, -1);
    lua_pop(L, 1);
    if (why) return why;
  }
  return nullptr;
}

template <class M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  // Bound values are pushed as references into the map, so it must outlive their use by scripts.
  static void push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      PushValue<const K&>(L, k);
      PushValue<const V&>(L, v);
      lua_rawset(L, -3);
    }
  }
  static void push(lua_State* L, M&& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (auto& [k, v] : m) {
      // Keys inside a map are const and cannot be moved from, so the key is copied while the value
      // is moved.
      PushValue<K>(L, K(k));
      PushValue<V>(L, std::move(v));
      lua_rawset(L, -3);
    }
  }
  static M check(lua_State* L, int idx) {
    // Fixed before anything is pushed: with three values on the stack, -1 becomes 3, whereas left
    // as -1 it would mean the key pushed next.
    idx = AbsIndex(L, idx);
    luaL_checktype(L, idx, LUA_TTABLE);
    CheckEntries<K, V>(L, idx);
    M out;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      // Different Lua keys can convert to the same K: with int keys, 1 and 1.5 both become 1, and
      // emplace keeps whichever the walk meets first. CheckEntries has made sure that a string key
      // type meets only real strings; converting a numeric key in place would confuse lua_next.
      out.emplace(K(Stack<K>::check(L, -2)), V(Stack<V>::check(L, -1)));
      lua_pop(L, 1);
    }
    return out;
  }
  static bool is(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    if (!lua_istable(L, idx)) return false;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      if (!Stack<K>::is(L, -2) || !Stack<V>::is(L, -1)) {
        // Leaving early drops the key as well as the value, so the stack is back to its starting
        // height.
        lua_pop(L, 2);
        return false;
      }
      lua_pop(L, 1);
    }
    return true;
  }
  // Needs the type test to have passed, because lua_next must be given a table.
  static const char* Refuse(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      const char* why = Refusal<K>(L, -2);
      if (!why) why = Refusal<V>(L, -1);
      if (why) {
        lua_pop(L, 2);
        return why;
      }
      lua_pop(L, 1);
    }
    return nullptr;
  }
  static const char* Name(lua_State*) { return "table"; }
};

}  // namespace detail

// Lua arrays (1-based, up to the length operator's border); elements must have the exact type.
template <class T>
struct Stack<std::vector<T>> {
  // Bound elements are pushed as references into the vector's storage, so the vector must neither
  // go away nor reallocate while scripts use them.
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      const T& element = v[i];
      PushValue<const T&>(L, element);
      // Index 0 goes to slot 1. An empty optional or a null pointer writes nil and leaves a hole,
      // so the length scripts see may be less than v.size().
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  // A temporary's objects are moved into owned copies, not borrowed.
  static void push(lua_State* L, std::vector<T>&& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      PushValue<T>(L, std::move(v[i]));
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static std::vector<T> check(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    luaL_checktype(L, idx, LUA_TTABLE);
    // Read once and used for both passes, so what is converted is what was tested. Entries beyond
    // this length and named fields are ignored.
    int n = static_cast<int>(lua_objlen(L, idx));
    detail::CheckElements<T>(L, idx, n);
    std::vector<T> out;
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      // For a bound class check returns a reference, so this makes a copy independent of the
      // script's object. A string_view element still points into the Lua string, which the table
      // has to keep alive.
      out.push_back(T(Stack<T>::check(L, -1)));
      lua_pop(L, 1);
    }
    return out;
  }
  // Looks only at 1..n, so an empty table passes for any T, and so does {x=1}, whose length is 0.
  // This matters when overloads are told apart by it.
  static bool is(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    if (!lua_istable(L, idx)) return false;
    int n = static_cast<int>(lua_objlen(L, idx));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      bool ok = Stack<T>::is(L, -1);
      lua_pop(L, 1);
      if (!ok) return false;
    }
    return true;
  }
  static const char* Refuse(lua_State* L, int idx) {
    idx = AbsIndex(L, idx);
    return detail::RefuseElements<T>(L, idx, static_cast<int>(lua_objlen(L, idx)));
  }
  static const char* Name(lua_State*) { return "table"; }
};

// check starts from a default-constructed map, so the comparator and allocator, or the hash in the
// unordered form, must allow that.
template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};

template <>
struct Stack<Ref> {
  static void push(lua_State* L, const Ref& r) { r.Push(L); }
  static Ref check(lua_State* L, int idx) { return Ref::FromStack(L, idx); }
  // An explicit nil is accepted and can be referenced; a missing argument is not.
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) != LUA_TNONE; }
  static const char* Name(lua_State*) { return "value"; }
};

template <>
struct Stack<Value> {
  static void push(lua_State* L, const Value& v) { v.Push(L); }
  static Value check(lua_State* L, int idx) { return Value::FromStack(L, idx); }
  // Matches anything, even a missing argument, so it cannot tell overloads apart.
  static bool is(lua_State*, int) { return true; }
  static const char* Name(lua_State*) { return "value"; }
};

template <>
struct Stack<Table> {
  static void push(lua_State* L, const Table& t) { t.ref().Push(L); }
  static Table check(lua_State* L, int idx) {
    // The type is tested before the registry reference is made, so a mismatch leaves no slot
    // behind.
    luaL_checktype(L, idx, LUA_TTABLE);
    return Table(Ref::FromStack(L, idx));
  }
  static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
  static const char* Name(lua_State*) { return "table"; }
};

template <>
struct Stack<Function> {
  static void push(lua_State* L, const Function& f) { f.ref().Push(L); }
  static Function check(lua_State* L, int idx) {
    // C functions pass as well, but a table that is callable through __call does not.
    luaL_checktype(L, idx, LUA_TFUNCTION);
    return Function(Ref::FromStack(L, idx));
  }
  static bool is(lua_State* L, int idx) { return lua_isfunction(L, idx); }
  static const char* Name(lua_State*) { return "function"; }
};

// Pointers to bound classes: engine objects are held weakly (a destroyed one raises on use), other
// host objects are borrowed (they must outlive the state). nullptr is nil.
template <class T>
struct Stack<T*> {
  using U = std::remove_const_t<T>;
  // const char* has a specialisation of its own and never gets here; char* does, and is refused.
  static_assert(BoundClass<U>, "pointers are supported to bound classes only");
  static void push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    // Const is dropped so that T* and const T* use the same class entry.
    U* q = const_cast<U*>(p);
    if constexpr (std::is_base_of_v<kiln::Object, U>) {
      kiln::Object* object = q;
      // A component reached through a base pointer still shows its own class's members.
      if (ClassInfo* own = FindClassOfType(L, typeid(*q)); own && own != &ClassOf<U>(L)) {
        // Gives the address of the complete object, which can differ from q under multiple
        // inheritance and is where the own class's conversions start.
        void* most = dynamic_cast<void*>(q);
        // The runtime class is used only if going up from it leads back to exactly q. If q lies 16
        // bytes into the object, Upcast has to return most + 16; otherwise the object is pushed as
        // the declared class.
        if (Upcast(own, most, &ClassOf<U>(L)) == static_cast<void*>(q)) {
          PushObject(L, *own, most, object, object, nullptr);
          return;
        }
      }
      PushObject(L, ClassOf<U>(L), q, object, object, nullptr);
    } else {
      // The last argument is the owner, null for borrowed objects; the shared_ptr form passes its
      // pointer there.
      PushObject(L, ClassOf<U>(L), q, q, nullptr, nullptr);
    }
  }
  static T* check(lua_State* L, int idx) {
    // Nil and a missing argument become nullptr, so the receiver has to expect it.
    if (lua_isnoneornil(L, idx)) return nullptr;
    return static_cast<T*>(CheckObject(L, idx, &ClassOf<U>(L)));
  }
  static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || IsObject(L, idx, &ClassOf<U>(L)); }
  static const char* Refuse(lua_State* L, int idx) { return BoxRefusal(L, idx); }
  static const char* Name(lua_State* L) { return ClassOf<U>(L).name.c_str(); }
};

// Owned objects: the userdata keeps the object alive until it is collected.
template <class T>
struct Stack<std::shared_ptr<T>> {
  using U = std::remove_const_t<T>;
  static_assert(BoundClass<U>, "shared_ptr is supported to bound classes only");
  static void push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    std::shared_ptr<U> q = std::const_pointer_cast<U>(p);
    if constexpr (std::is_base_of_v<kiln::Object, U>) {
      kiln::Object* object = q.get();
      // Pushed as the declared class U, without the runtime class lookup that raw pointers get.
      PushObject(L, ClassOf<U>(L), q.get(), object, object, q);
    } else {
      PushObject(L, ClassOf<U>(L), q.get(), q.get(), nullptr, q);
    }
  }
  static std::shared_ptr<T> check(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    // The class is tested first, so an object of the wrong class raises before CheckOwned is
    // reached.
    CheckObject(L, idx, &ClassOf<U>(L));
    // Taken again after the owner: a held object has moved to the heap meanwhile.
    const std::shared_ptr<void>& owner = CheckOwned(L, idx);
    // The aliasing constructor shares the owner's count but points at the T, so the result keeps
    // the whole object alive even where the two addresses differ.
    return std::shared_ptr<T>(owner, static_cast<T*>(CheckObject(L, idx, &ClassOf<U>(L))));
  }
  // Ownership is not part of the type test; a borrowed object passes here and is turned down by
  // the refusal.
  static bool is(lua_State* L, int idx) { return Stack<T*>::is(L, idx); }
  static const char* Refuse(lua_State* L, int idx) {
    if (const char* why = BoxRefusal(L, idx)) return why;
    Box* box = ToBox(L, idx);
    // A shared_ptr could not keep a merely borrowed object alive, so the box must be owned or
    // held.
    return box && !box->owned && !box->held ? "object not owned by scripts" : nullptr;
  }
  static const char* Name(lua_State* L) { return ClassOf<U>(L).name.c_str(); }
};

// Needs T to be copyable, but the body is only instantiated when used, so a class that cannot be
// copied can still be bound and pushed by pointer.
template <class T>
void Stack<T>::push(lua_State* L, const T& value) {
  Stack<std::shared_ptr<T>>::push(L, std::make_shared<T>(value));
}

template <class V>
void PushValue(lua_State* L, V&& value) {
  using D = std::decay_t<V>;
  // Decay also turns a string literal into const char*. V is an lvalue reference for a named
  // object and a plain type for a temporary; the container code names V outright, const T& to
  // borrow and T to hand over.
  if constexpr (BoundClass<D>) {
    if constexpr (std::is_lvalue_reference_v<V>)
      Stack<D*>::push(L, const_cast<D*>(std::addressof(value)));
    else
      Stack<std::shared_ptr<D>>::push(L, std::make_shared<D>(std::move(value)));
  } else {
    // Forwarding keeps a temporary an rvalue, which selects the container overloads that move
    // their contents out.
    Stack<D>::push(L, std::forward<V>(value));
  }
}

}  // namespace LuaBind
