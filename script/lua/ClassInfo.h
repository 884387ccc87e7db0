#pragma once
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace LuaBind {

// What the binding layer knows of one C++ class in one state: its script name, its bound bases with
// their pointer casts (correct under multiple inheritance), and registry references to its tables.
struct ClassInfo {
  struct BaseLink {
    ClassInfo* base;
    void* (*upcast)(void*);
  };
  const void* key = nullptr;
  std::string name;
  std::vector<BaseLink> bases;
  int metatable = LUA_NOREF;   // instance metatable
  int classTable = LUA_NOREF;  // script-visible class table, once Class<T> named it
  int methods = LUA_NOREF;     // name -> function
  int getters = LUA_NOREF;     // name -> getter(self)
  int setters = LUA_NOREF;     // name -> setter(self, value)
  int staticGetters = LUA_NOREF;
  int staticSetters = LUA_NOREF;
  // For classes whose objects a userdata may hold itself (PushHeld): the instance metatable without a
  // finalizer, and a heap copy of such an object, for when scripts hand it to a shared-pointer parameter.
  int heldMetatable = LUA_NOREF;
  std::shared_ptr<void> (*adopt)(const void* object) = nullptr;
};

template <class T>
const void* TypeKey() {
  static const char key = 0;
  return &key;
}

ClassInfo* FindClass(lua_State* L, const void* key);
// The bound class of exactly this C++ type, or null.
ClassInfo* FindClassOfType(lua_State* L, const std::type_info& type);
void RegisterClassType(lua_State* L, const std::type_info& type, ClassInfo& info);
ClassInfo& GetClass(lua_State* L, const void* key, const char* defaultName);

template <class T>
ClassInfo& ClassOf(lua_State* L) {
  return GetClass(L, TypeKey<std::remove_cv_t<T>>(), typeid(T).name());
}

// Converts ptr (a pointer to `from`) to a pointer to `to`; nullptr if `to` is not `from` or a base.
void* Upcast(const ClassInfo* from, void* ptr, const ClassInfo* to);

// The userdata behind every host object in scripts.
struct Box {
  static constexpr uint64_t kMagic = 0x436f727669644278ull;
  uint64_t magic = kMagic;
  ClassInfo* cls = nullptr;  // null once released
  void* ptr = nullptr;       // a pointer to cls's type
  kiln::Handle<kiln::Object> handle;
  bool weak = false;         // an engine object: valid only while handle is
  bool held = false;         // the object lives in the userdata itself (PushHeld)
  std::shared_ptr<void> owned;
};

Box* ToBox(lua_State* L, int idx);

// Pushes the userdata for ptr, reusing the one already pushed for the same object (identity).
// `identity` is the address the cache is keyed by (the kiln::Object base for engine objects).
void PushObject(lua_State* L, ClassInfo& cls, void* ptr, const void* identity, kiln::Object* object,
                std::shared_ptr<void> owned);

// A userdata of `size` bytes that begins with a held box (class and pointer still empty), with cls's
// metatable for held objects; the core of PushHeld.
Box* NewHeldBox(lua_State* L, ClassInfo& cls, size_t size);

// Pushes a userdata that holds a new T itself, built by make(storage, extra) in its storage, with `extra`
// bytes of the caller's behind it. Such a userdata has no finalizer and no identity entry, which makes it
// cheap for the many short-lived objects of a stream; in exchange the T is never destroyed, so it must
// own nothing outside the userdata. The first time scripts hand it to a shared-pointer parameter, a copy
// moves to the heap (Class<T>::Held), owned by the userdata from then on.
// `cls` is ClassOf<T>(L), for callers that push many and keep it.
template <class T, class Make>
T* PushHeld(lua_State* L, ClassInfo& cls, size_t extra, Make&& make) {
  constexpr size_t at = (sizeof(Box) + alignof(T) - 1) / alignof(T) * alignof(T);
  Box* box = NewHeldBox(L, cls, at + sizeof(T) + extra);
  char* base = reinterpret_cast<char*>(box);
  T* object = make(static_cast<void*>(base + at), base + at + sizeof(T));
  box->ptr = object;
  box->cls = &cls;
  return object;
}

template <class T, class Make>
T* PushHeld(lua_State* L, size_t extra, Make&& make) {
  return PushHeld<T>(L, ClassOf<T>(L), extra, std::forward<Make>(make));
}

// Checks that idx holds a live object convertible to `want` and returns the converted pointer;
// raises the ordinary argument error otherwise. nil is the caller's business.
void* CheckObject(lua_State* L, int idx, ClassInfo* want);
// Same for the receiver of a method: `want` comes from upvalue 2 of the running closure.
void* CheckSelf(lua_State* L);
// True if idx holds an object of `want` or a class derived from it (alive or not).
bool IsObject(lua_State* L, int idx, const ClassInfo* want);
// The owner of a script-constructed object, for shared_ptr arguments; raises if idx is borrowed. A held
// object is moved to the heap here first.
const std::shared_ptr<void>& CheckOwned(lua_State* L, int idx);

// Why the object at idx cannot be used ("destroyed object", "released object"), or null. Never raises.
const char* BoxRefusal(lua_State* L, int idx);

// False for nil, a destroyed engine object and a released object; true for any other value.
bool IsAlive(lua_State* L, int idx);

// A name for the value at idx in error messages: the class name of a host object or the Lua type.
const char* TypeNameOf(lua_State* L, int idx);

}  // namespace LuaBind
