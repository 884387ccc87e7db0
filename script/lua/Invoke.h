#pragma once
#include <algorithm>
#include <functional>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "script/lua/ClassInfo.h"
#include "script/lua/Error.h"
#include "script/lua/Guard.h"
#include "script/lua/Stack.h"
#include "script/lua/TailCall.h"
#include "script/lua/Varargs.h"

namespace LuaBind {

template <class... T>
struct TypeList {};

template <class List>
struct SplitFirst {
  using Head = void;
  using Tail = TypeList<>;
};
template <class H, class... T>
struct SplitFirst<TypeList<H, T...>> {
  using Head = H;
  using Tail = TypeList<T...>;
};

// Return type, parameters and class of a callable: function pointer, member function pointer or
// functor (lambda, std::function).
template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {
  using Class = void;
};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  using Class = void;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  using Class = C;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

// How one parameter of type A is read from the stack and handed to the C++ callee.
template <class A>
struct Arg {
  using D = std::remove_cvref_t<A>;
  using Holder = std::remove_cvref_t<decltype(Stack<D>::check(std::declval<lua_State*>(), 0))>;
  static bool Is(lua_State* L, int i) { return Stack<D>::is(L, i); }
  // check raises on everything the strict test or a refusal rejects, before any argument is converted.
  static void Validate(lua_State* L, int i) {
    if (!Stack<D>::is(L, i) || Refusal<D>(L, i)) (void)Stack<D>::check(L, i);
  }
  static Holder Get(lua_State* L, int i) { return Stack<D>::check(L, i); }
  static decltype(auto) Pass(Holder& h) {
    if constexpr (std::is_lvalue_reference_v<A>)
      return (h);
    else
      return std::move(h);
  }
};

// Bound objects by value or reference: the callee gets the object in the userdata (or a copy of it).
template <class A>
  requires(BoundClass<std::remove_cvref_t<A>> && !IsVarargs<std::remove_cvref_t<A>>::value)
struct Arg<A> {
  using D = std::remove_cvref_t<A>;
  using Holder = D*;
  static bool Is(lua_State* L, int i) { return Stack<D>::is(L, i); }
  static void Validate(lua_State* L, int i) { (void)Stack<D>::check(L, i); }
  static Holder Get(lua_State* L, int i) { return &Stack<D>::check(L, i); }
  static D& Pass(Holder h) { return *h; }
};

// The rest of the arguments, from position i to the top.
template <class A>
  requires IsVarargs<std::remove_cvref_t<A>>::value
struct Arg<A> {
  using D = std::remove_cvref_t<A>;
  using E = typename D::value_type;
  static_assert(!BoundClass<E>, "variadic arguments of bound classes are not supported");
  using Holder = D;
  static bool Is(lua_State* L, int i) {
    for (int j = i; j <= lua_gettop(L); ++j)
      if (!Arg<E>::Is(L, j)) return false;
    return true;
  }
  static void Validate(lua_State* L, int i) {
    for (int j = i; j <= lua_gettop(L); ++j) Arg<E>::Validate(L, j);
  }
  static Holder Get(lua_State* L, int i) {
    Holder out;
    out.reserve(static_cast<size_t>(std::max(0, lua_gettop(L) - i + 1)));
    for (int j = i; j <= lua_gettop(L); ++j) out.push_back(E(Stack<E>::check(L, j)));
    return out;
  }
  static decltype(auto) Pass(Holder& h) {
    if constexpr (std::is_lvalue_reference_v<A>)
      return (h);
    else
      return std::move(h);
  }
};

// A first parameter that takes no script argument: the calling script thread, for host code that works
// on the caller's own stack (and leaves it as it found it).
struct Caller {
  lua_State* L;
};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Pushes a callee's result; a std::tuple becomes several results.
template <class R>
int PushResult(lua_State* L, R&& value) {
  using D = std::remove_cvref_t<R>;
  if constexpr (IsTuple<D>::value) {
    std::apply([L](auto&&... e) { (PushValue<decltype(e)>(L, std::forward<decltype(e)>(e)), ...); },
               std::forward<R>(value));
    return static_cast<int>(std::tuple_size_v<D>);
  } else if constexpr (IsVarargs<D>::value) {
    if (!lua_checkstack(L, static_cast<int>(value.size()))) throw Error("too many results");
    for (auto& e : value) PushValue<decltype(e)>(L, std::forward<decltype(e)>(e));
    return static_cast<int>(value.size());
  } else {
    PushValue<R>(L, std::forward<R>(value));
    return 1;
  }
}

// Raises the error a guarded call left on top: an ArgError names its argument, counted from `first`.
inline int RaiseGuarded(lua_State* L, int first, int badArg) {
  if (badArg > 0) return luaL_argerror(L, first + badArg - 1, lua_tostring(L, -1));
  return lua_error(L);
}

template <class... A>
constexpr bool VarargsOnlyLast() {
  constexpr bool varargs[] = {false, IsVarargs<std::remove_cvref_t<A>>::value...};
  for (size_t i = 1; i < sizeof...(A); ++i)
    if (varargs[i]) return false;
  return true;
}

template <class List>
struct ArgList;
template <class... A>
struct ArgList<TypeList<A...>> {
  static constexpr int kCount = sizeof...(A);
  static constexpr bool kVariadic = (false || ... || IsVarargs<std::remove_cvref_t<A>>::value);
  static_assert(VarargsOnlyLast<A...>(), "only the last parameter may take the rest of the arguments");

  static bool CountMatches(lua_State* L, int first) {
    const int given = lua_gettop(L) - first + 1;
    return kVariadic ? given >= kCount - 1 : given == kCount;
  }
  static bool Matches(lua_State* L, int first) {
    return CountMatches(L, first) && TypesMatch(L, first, std::index_sequence_for<A...>{});
  }
  // Whether the value at idx would do as the first argument (false with no parameters).
  static bool FirstIs(lua_State* L, int idx) {
    if constexpr (kCount == 0)
      return false;
    else
      return Arg<std::tuple_element_t<0, std::tuple<A...>>>::Is(L, idx);
  }

  // Checks every argument, then calls fn(args...) inside the exception guard and pushes its result.
  template <class R, class Fn>
  static int Call(lua_State* L, int first, Fn&& fn) {
    return CallImpl<R>(L, first, fn, std::index_sequence_for<A...>{});
  }

 private:
  template <size_t... I>
  static bool TypesMatch([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
    return (Arg<A>::Is(L, first + static_cast<int>(I)) && ...);
  }

  template <class R, class Fn, size_t... I>
  static int CallImpl(lua_State* L, int first, Fn& fn, std::index_sequence<I...>) {
    // Argument errors are raised here, before any converted argument exists.
    (Arg<A>::Validate(L, first + static_cast<int>(I)), ...);
    const int base = lua_gettop(L);
    int results = 0;
    bool tailCall = false;
    int badArg = 0;
    bool ok = Guard(L, [&] {
      std::tuple<typename Arg<A>::Holder...> held{Arg<A>::Get(L, first + static_cast<int>(I))...};
      (void)held;
      if constexpr (std::is_void_v<R>) {
        fn(Arg<A>::Pass(std::get<I>(held))...);
      } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, TailCall>) {
        TailCall call = fn(Arg<A>::Pass(std::get<I>(held))...);
        if (!call.function) return;
        if (!lua_checkstack(L, static_cast<int>(call.args.size()) + 1)) throw Error("too many arguments");
        call.function.ref().Push(L);
        for (const Value& arg : call.args) arg.Push(L);
        tailCall = true;
      } else {
        results = PushResult<R>(L, fn(Arg<A>::Pass(std::get<I>(held))...));
      }
    }, &badArg);
    if (!ok) return RaiseGuarded(L, first, badArg);
    if (tailCall) {
      // Every C++ object is gone: the call's errors may unwind from here.
      lua_call(L, lua_gettop(L) - base - 1, LUA_MULTRET);
      return lua_gettop(L) - base;
    }
    return results;
  }
};

// With the calling thread first: the rest are the script's arguments.
template <class... A>
struct ArgList<TypeList<Caller, A...>> : ArgList<TypeList<A...>> {
  template <class R, class Fn>
  static int Call(lua_State* L, int first, Fn&& fn) {
    return ArgList<TypeList<A...>>::template Call<R>(L, first, [&](auto&&... a) -> decltype(auto) {
      return fn(Caller{L}, std::forward<decltype(a)>(a)...);
    });
  }
};

// obj:Name(...): a member function of T or a base, or a free function / functor whose first
// parameter is the object (T*, T& or const T&).
template <class T, class F>
struct MethodCall {
  using Tr = FnTraits<F>;
  static constexpr bool kMember = !std::is_void_v<typename Tr::Class>;
  using Params = std::conditional_t<kMember, typename Tr::Args, typename SplitFirst<typename Tr::Args>::Tail>;
  using Args = ArgList<Params>;
  using R = typename Tr::Ret;
  static constexpr int kFirst = 2;

  F f;

  bool CountMatches(lua_State* L) const { return Args::CountMatches(L, kFirst); }
  bool Matches(lua_State* L) const { return Args::Matches(L, kFirst); }
  int operator()(lua_State* L) const {
    T* self = static_cast<T*>(CheckSelf(L));
    return Args::template Call<R>(L, kFirst, [&](auto&&... a) -> decltype(auto) {
      return Invoke(self, std::forward<decltype(a)>(a)...);
    });
  }

 private:
  template <class... X>
  decltype(auto) Invoke(T* self, X&&... a) const {
    if constexpr (kMember) {
      return std::invoke(f, self, std::forward<X>(a)...);
    } else if constexpr (std::is_pointer_v<typename SplitFirst<typename Tr::Args>::Head>) {
      return std::invoke(f, self, std::forward<X>(a)...);
    } else {
      return std::invoke(f, *self, std::forward<X>(a)...);
    }
  }
};

// Class.Name(...) and other plain functions: every argument comes from the script.
template <class F>
struct StaticCall {
  using Tr = FnTraits<F>;
  using Args = ArgList<typename Tr::Args>;
  using R = typename Tr::Ret;
  static constexpr int kFirst = 1;

  F f;

  bool CountMatches(lua_State* L) const { return Args::CountMatches(L, kFirst); }
  bool Matches(lua_State* L) const { return Args::Matches(L, kFirst); }
  int operator()(lua_State* L) const {
    return Args::template Call<R>(L, kFirst, [&](auto&&... a) -> decltype(auto) {
      return std::invoke(f, std::forward<decltype(a)>(a)...);
    });
  }
};

// Class.Name(...), obj.Name(...) and obj:Name(...) alike: a static member that instances share. An
// object of the class at argument 1 is the receiver, which is dropped, unless the function would take
// it as its own first argument and the call has no more arguments than the function has.
template <class F>
struct SharedCall {
  using Tr = FnTraits<F>;
  using Args = ArgList<typename Tr::Args>;
  using R = typename Tr::Ret;

  F f;

  int operator()(lua_State* L) const {
    return Args::template Call<R>(L, First(L), [&](auto&&... a) -> decltype(auto) {
      return std::invoke(f, std::forward<decltype(a)>(a)...);
    });
  }

 private:
  static int First(lua_State* L) {
    if (!IsObject(L, 1, static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2))))) return 1;
    const bool ownArgument = Args::FirstIs(L, 1) && lua_gettop(L) <= Args::kCount;
    return ownArgument ? 1 : 2;
  }
};

// Chooses by argument count, then by argument types; with no type match the first overload of the
// right count runs, so the script sees that overload's ordinary argument error.
template <class... C>
struct Overloads {
  std::tuple<C...> calls;

  int operator()(lua_State* L) const { return Dispatch(L, std::index_sequence_for<C...>{}); }

 private:
  template <size_t... I>
  int Dispatch(lua_State* L, std::index_sequence<I...>) const {
    int chosen = -1;
    int byCount = -1;
    ((chosen < 0 && std::get<I>(calls).Matches(L) ? (void)(chosen = static_cast<int>(I)) : (void)0), ...);
    ((byCount < 0 && std::get<I>(calls).CountMatches(L) ? (void)(byCount = static_cast<int>(I)) : (void)0), ...);
    if (chosen < 0) chosen = byCount;
    if (chosen < 0) {
      int nargs = lua_gettop(L) - std::tuple_element_t<0, std::tuple<C...>>::kFirst + 1;
      return luaL_error(L, "no overload of '%s' takes %d arguments", lua_tostring(L, lua_upvalueindex(3)), nargs);
    }
    int results = 0;
    ((static_cast<int>(I) == chosen ? (void)(results = std::get<I>(calls)(L)) : (void)0), ...);
    return results;
  }
};

template <class S>
struct DestructorTag {};

template <class S>
int DestroyUserdata(lua_State* L) {
  static_cast<S*>(lua_touserdata(L, 1))->~S();
  return 0;
}

template <class S>
int Thunk(lua_State* L) {
  StackGuard guard(L);
  const S& call = *static_cast<const S*>(lua_touserdata(L, lua_upvalueindex(1)));
  return guard.Done(call(L));
}

// Pushes a C closure running `call` (a MethodCall, StaticCall or Overloads), which lives in a
// userdata upvalue; upvalue 2 is the receiver's class (or nil), upvalue 3 the name for messages.
template <class S>
void PushCall(lua_State* L, S call, ClassInfo* receiver, const char* name) {
  static_assert(alignof(S) <= alignof(void*), "callable needs more alignment than userdata gives");
  new (lua_newuserdata(L, sizeof(S))) S(std::move(call));
  if constexpr (!std::is_trivially_destructible_v<S>) {
    const void* key = TypeKey<DestructorTag<S>>();
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 1);
      lua_pushcfunction(L, &DestroyUserdata<S>);
      lua_setfield(L, -2, "__gc");
      lua_pushlightuserdata(L, const_cast<void*>(key));
      lua_pushvalue(L, -2);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
  }
  if (receiver)
    lua_pushlightuserdata(L, receiver);
  else
    lua_pushnil(L);
  lua_pushstring(L, name);
  lua_pushcclosure(L, &Thunk<S>, 3);
}

// Pushes a C++ callable as a script function.
template <class F>
void PushFunction(lua_State* L, F f, const char* name = "?") {
  PushCall(L, StaticCall<F>{std::move(f)}, nullptr, name);
}

}  // namespace LuaBind
