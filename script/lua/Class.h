#pragma once
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

#include <lua.hpp>

#include "script/lua/Callback.h"
#include "script/lua/ClassInfo.h"
#include "script/lua/ClassTable.h"
#include "script/lua/Invoke.h"

namespace LuaBind {

// Registers host class T for scripts under a dotted global name:
//   Class<ByteBuffer>(L, "Corvid.ByteBuffer").Constructor<int>().Method("ReadInt", &ByteBuffer::ReadInt);
// Instance members are called with ':' (buf:ReadInt()), static members with '.' (Class.Name()).
template <class T>
class Class {
 public:
  Class(lua_State* L, std::string_view name) : m_L(L), m_info(&ClassOf<T>(L)) {
    BindClassTable(L, *m_info, name);
    RegisterClassType(L, typeid(T), *m_info);
  }

  // Members of B become reachable on T, and a T is accepted where a B is expected.
  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "B must be a base of T");
    m_info->bases.push_back({&ClassOf<B>(m_L), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }});
    return *this;
  }

  // Class.New(...) and Class(...): the new object is owned by its userdata.
  template <class... A>
  Class& Constructor() {
    return Static("New", [](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
  }
  // Several constructors: factories returning std::shared_ptr<T> (or T), chosen like overloads.
  template <class... F>
  Class& Factory(F... f) {
    return Static("New", f...);
  }

  // One callable, or several overloads chosen by argument count and then by argument type.
  template <class... F>
  Class& Method(const char* name, F... f) {
    PushMethod(name, f...);
    SetMember(m_L, m_info->methods, name);
    return *this;
  }

  template <class... F>
  Class& Static(const char* name, F... f) {
    if constexpr (sizeof...(F) == 1)
      PushCall(m_L, StaticCall<F...>{f...}, m_info, name);
    else
      PushCall(m_L, Overloads<StaticCall<F>...>{{StaticCall<F>{f}...}}, m_info, name);
    SetMember(m_L, m_info->classTable, name);
    return *this;
  }

  // A static that instances share: Class.Name(...), obj.Name(...) and obj:Name(...) all call f, which
  // takes no receiver (with ':' the object is dropped).
  template <class F>
  Class& StaticMethod(const char* name, F f) {
    PushCall(m_L, SharedCall<F>{f}, m_info, name);
    lua_pushvalue(m_L, -1);
    SetMember(m_L, m_info->methods, name);
    SetMember(m_L, m_info->classTable, name);
    return *this;
  }

  // A data member: reads give a copy, writes assign (const members are read-only).
  template <class V, class C>
    requires std::is_member_object_pointer_v<V C::*>
  Class& Property(const char* name, V C::*member) {
    using U = std::remove_const_t<V>;
    AddGetter(name, [member](T& self) -> U { return self.*member; });
    if constexpr (!std::is_const_v<V>) AddSetter(name, [member](T& self, const U& v) { self.*member = v; });
    return *this;
  }
  // A getter (member function or functor taking T&) and a setter (member function or functor).
  template <class G, class S>
  Class& Property(const char* name, G getter, S setter) {
    AddGetter(name, getter);
    AddSetter(name, setter);
    return *this;
  }
  // Assignment raises "property 'Name' is read-only".
  template <class G>
  Class& ReadOnly(const char* name, G getter) {
    if constexpr (std::is_member_object_pointer_v<G>) {
      AddGetter(name, [getter](T& self) { return std::remove_cvref_t<decltype(self.*getter)>(self.*getter); });
    } else {
      AddGetter(name, getter);
    }
    return *this;
  }

  // Class-wide values: a variable, or getter and setter functions.
  template <class V>
    requires(!std::is_function_v<V>)
  Class& StaticProperty(const char* name, V* var) {
    using U = std::remove_const_t<V>;
    AddStaticGetter(name, [var]() -> U { return *var; });
    if constexpr (!std::is_const_v<V>) AddStaticSetter(name, [var](const U& v) { *var = v; });
    return *this;
  }
  template <class G, class S>
  Class& StaticProperty(const char* name, G getter, S setter) {
    AddStaticGetter(name, getter);
    AddStaticSetter(name, setter);
    return *this;
  }
  template <class G>
  Class& StaticReadOnly(const char* name, G getter) {
    if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
      using U = std::remove_cvref_t<decltype(*getter)>;
      AddStaticGetter(name, [getter]() -> U { return *getter; });
    } else {
      AddStaticGetter(name, getter);
    }
    return *this;
  }

  // A std::function member that scripts read and assign: a script function is stored as a
  // callback (owned by the object for engine objects), nil clears it.
  template <class Sig, class C>
  Class& Event(const char* name, std::function<Sig> C::*member) {
    AddGetter(name, [member](T& self) -> std::function<Sig> { return self.*member; });
    AddSetter(name, [member](T& self, std::function<Sig> fn) {
      if constexpr (std::is_base_of_v<kiln::Object, T>) {
        if (auto* callback = fn.template target<ScriptCallback<Sig>>()) callback->SetOwner(&self);
      }
      self.*member = std::move(fn);
    });
    return *this;
  }

  // Lets userdata hold a T itself (PushHeld); T's copy constructor must give a copy that owns what it
  // reads.
  Class& Held() {
    m_info->adopt = [](const void* object) -> std::shared_ptr<void> { return std::make_shared<T>(*static_cast<const T*>(object)); };
    return *this;
  }

  void PushTable() const { lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_info->classTable); }
  ClassInfo& info() const { return *m_info; }

 private:
  template <class... F>
  void PushMethod(const char* name, F... f) {
    if constexpr (sizeof...(F) == 1)
      PushCall(m_L, MethodCall<T, F...>{f...}, m_info, name);
    else
      PushCall(m_L, Overloads<MethodCall<T, F>...>{{MethodCall<T, F>{f}...}}, m_info, name);
  }
  template <class G>
  void AddGetter(const char* name, G getter) {
    PushMethod(name, getter);
    SetMember(m_L, m_info->getters, name);
  }
  template <class S>
  void AddSetter(const char* name, S setter) {
    PushMethod(name, setter);
    SetMember(m_L, m_info->setters, name);
  }
  template <class G>
  void AddStaticGetter(const char* name, G getter) {
    PushCall(m_L, StaticCall<G>{getter}, m_info, name);
    SetMember(m_L, m_info->staticGetters, name);
  }
  template <class S>
  void AddStaticSetter(const char* name, S setter) {
    PushCall(m_L, StaticCall<S>{setter}, m_info, name);
    SetMember(m_L, m_info->staticSetters, name);
  }

  lua_State* m_L;
  ClassInfo* m_info;
};

}  // namespace LuaBind
