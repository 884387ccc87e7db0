/*
 * Keeps the records of the classes bound in a Lua state and the userdata boxes through which
 * scripts hold host objects. GetClass builds a record once, with member tables and an instance
 * metatable that finds members at run time. PushObject wraps a pointer in a Box, reusing the
 * cached userdata while it is valid, and CheckObject takes the pointer back out after testing that
 * it is neither released nor destroyed. The state's token owns the records; closures and boxes
 * hold plain pointers to them.
 */
#include "script/lua/ClassInfo.h"

#include <new>
#include <string_view>

#include "script/lua/MemberLookup.h"
#include "script/lua/StateToken.h"

namespace LuaBind {

void PushObjectCache(lua_State* L);  // StateToken.cpp

namespace {

using detail::CallSetter;
using detail::KeyText;
using detail::Lookup;
using detail::UpvalueClass;
using detail::Walk;


int NewRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Unknown members of an instance raise an error rather than read as nil: a misspelt host member
// would otherwise fail much later and far away.
int InstanceIndex(lua_State* L) {
  ClassInfo* info = UpvalueClass(L);
  // Methods are tried before getters within a class. A getter that gives nil still counts as
  // found, so a nil property does not end in the unknown-member error.
  auto members = [L](ClassInfo* c) {
    if (Lookup(L, c->methods, 2)) return true;
    if (Lookup(L, c->getters, 2)) {
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      return true;
    }
    return false;
  };
  if (Walk(info, members)) return 1;
  // Functions that scripts added to the class table act as methods too.
  auto tables = [L](ClassInfo* c) { return Lookup(L, c->classTable, 2); };
  // Tried only after the first walk has failed for the whole chain, so a script's addition cannot
  // hide a host method or getter.
  if (Walk(info, tables)) return 1;
  return luaL_error(L, "attempt to read unknown member '%s' of %s", KeyText(L, 2), info->name.c_str());
}

// Assigns through the first setter found. A class with only a getter for the name ends the search
// as read-only, even if a class further along the chain has a setter.
int InstanceNewIndex(lua_State* L) {
  ClassInfo* info = UpvalueClass(L);
  enum { kNone, kSet, kReadOnly, kMethod } found = kNone;
  auto visit = [L, info, &found](ClassInfo* c) {
    if (Lookup(L, c->setters, 2)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      CallSetter(L, 2, info->name.c_str(), KeyText(L, 2));
      found = kSet;
      return true;
    }
    if (Lookup(L, c->getters, 2)) {
      lua_pop(L, 1);
      found = kReadOnly;
      return true;
    }
    if (Lookup(L, c->methods, 2)) {
      lua_pop(L, 1);
      found = kMethod;
      return true;
    }
    return false;
  };
  Walk(info, visit);
  switch (found) {
    case kSet: return 0;
    case kReadOnly: return luaL_error(L, "property '%s' is read-only", KeyText(L, 2));
    case kMethod: return luaL_error(L, "cannot assign to method '%s' of %s", KeyText(L, 2), info->name.c_str());
    case kNone: break;
  }
  return luaL_error(L, "attempt to assign unknown member '%s' of %s", KeyText(L, 2), info->name.c_str());
}

int InstanceGc(lua_State* L) {
  if (Box* box = ToBox(L, 1)) {
    box->~Box();
    new (box) Box();  // reads as released if anything still reaches it
  }
  return 0;
}

int InstanceToString(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (!box || !box->cls)
    lua_pushliteral(L, "released object");
  else if (!IsAlive(L, 1))
    lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
  else
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
  return 1;
}

}  // namespace

namespace detail {

// Expects the setter and its arguments on top of the stack. An error that is not a string is
// raised again unchanged; a string is rebuilt with the script's position and the member's name.
void CallSetter(lua_State* L, int nargs, const char* className, const char* member) {
  if (lua_pcall(L, nargs, 0, 0) == 0) return;
  if (lua_type(L, -1) != LUA_TSTRING) lua_error(L);
  std::string_view why(lua_tostring(L, -1));
  // "bad argument #N to 'f' (why)": the argument and the name are the setter's, not the script's.
  if (why.starts_with("bad argument #")) {
    const size_t open = why.find(" (");
    // For "bad argument #2 to 'width' (number expected, got string)", 56 characters with open at
    // 26, this keeps the 56 - 26 - 3 = 27 characters from index 28: "number expected, got string".
    if (open != std::string_view::npos && why.ends_with(")")) why = why.substr(open + 2, why.size() - open - 3);
  }
  // Built on the stack: nothing here may own memory when lua_error unwinds.
  luaL_where(L, 1);
  lua_pushfstring(L, "cannot set %s.%s: ", className, member);
  // why still points into the error message lower on the stack, so that message must stay there
  // until this copies the text.
  lua_pushlstring(L, why.data(), why.size());
  lua_concat(L, 3);
  lua_error(L);
}

}  // namespace detail

ClassInfo* FindClass(lua_State* L, const void* key) {
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* info = static_cast<ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return info;
}

ClassInfo* FindClassOfType(lua_State* L, const std::type_info& type) {
  const StateToken token = Token(L);
  auto it = token->byType.find(type);
  return it == token->byType.end() ? nullptr : it->second;
}

void RegisterClassType(lua_State* L, const std::type_info& type, ClassInfo& info) { Token(L)->byType[type] = &info; }

ClassInfo& GetClass(lua_State* L, const void* key, const char* defaultName) {
  if (ClassInfo* found = FindClass(L, key)) return *found;
  StateToken token = Token(L);
  // Held by unique_ptr, so the record's address stays fixed when the vector grows; the light
  // userdata made below rely on that.
  token->classes.push_back(std::make_unique<ClassInfo>());
  ClassInfo* info = token->classes.back().get();
  info->key = key;
  info->name = defaultName;
  info->methods = NewRef(L);
  info->getters = NewRef(L);
  info->setters = NewRef(L);
  info->staticGetters = NewRef(L);
  info->staticSetters = NewRef(L);

  lua_createtable(L, 0, 4);
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, InstanceIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, InstanceNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, InstanceGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, InstanceToString);
  lua_setfield(L, -2, "__tostring");
  info->metatable = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushlightuserdata(L, info);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *info;
}

// Searches the bases depth first, adjusting the pointer at each link because a base subobject can
// lie at another address than the whole object. Null means that the wanted class was not reached.
void* Upcast(const ClassInfo* from, void* ptr, const ClassInfo* to) {
  if (from == to) return ptr;
  for (const ClassInfo::BaseLink& link : from->bases)
    if (void* up = Upcast(link.base, link.upcast(ptr), to)) return up;
  return nullptr;
}

Box* ToBox(lua_State* L, int idx) {
  // The size is tested before the magic value is read, so a smaller userdata from elsewhere is not
  // read past its end.
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(Box)) return nullptr;
  auto* box = static_cast<Box*>(lua_touserdata(L, idx));
  return box->magic == Box::kMagic ? box : nullptr;
}

namespace {
bool BoxAlive(const Box& box) { return box.cls && (!box.weak || box.handle); }
}  // namespace

void PushObject(lua_State* L, ClassInfo& cls, void* ptr, const void* identity, kiln::Object* object,
                std::shared_ptr<void> owned) {
  PushObjectCache(L);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_rawget(L, -2);
  if (Box* cached = ToBox(L, -1)) {
    // The cached box serves only if it is alive and leads to this very pointer as cls. That rules
    // out a destroyed engine object whose address was used again, and a box made for a base class
    // when a derived one is now wanted.
    if (BoxAlive(*cached) &&
        Upcast(cached->cls, cached->ptr, &cls) == ptr) {
      if (owned && !cached->owned) cached->owned = std::move(owned);
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  auto* box = new (lua_newuserdata(L, sizeof(Box))) Box();
  box->cls = &cls;
  box->ptr = ptr;
  box->handle = kiln::Handle<kiln::Object>(object);
  // An empty handle alone could mean a destroyed engine object or no engine object at all; this
  // flag tells them apart.
  box->weak = object != nullptr;
  box->owned = std::move(owned);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

const char* TypeNameOf(lua_State* L, int idx) {
  Box* box = ToBox(L, idx);
  if (box && box->cls) return box->cls->name.c_str();
  return luaL_typename(L, idx);
}

void* CheckObject(lua_State* L, int idx, ClassInfo* want) {
  Box* box = ToBox(L, idx);
  const char* wantName = want ? want->name.c_str() : "host object";
  if (!box) return luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got %s", wantName, TypeNameOf(L, idx))), nullptr;
  if (!box->cls) return luaL_error(L, "attempt to use a released %s", wantName), nullptr;
  // Checked before the cast: casting to a virtual base reads the object.
  if (box->weak && !box->handle) return luaL_error(L, "attempt to use a destroyed %s", box->cls->name.c_str()), nullptr;
  void* ptr = want ? Upcast(box->cls, box->ptr, want) : nullptr;
  if (!ptr) return luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got %s", wantName, box->cls->name.c_str())), nullptr;
  return ptr;
}

void* CheckSelf(lua_State* L) {
  return CheckObject(L, 1, static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2))));
}

namespace {
// Compares class links only and does not touch the object, so IsObject can also answer for a
// destroyed one.
bool Derives(const ClassInfo* from, const ClassInfo* to) {
  if (from == to) return true;
  for (const ClassInfo::BaseLink& link : from->bases)
    if (Derives(link.base, to)) return true;
  return false;
}
}  // namespace

bool IsObject(lua_State* L, int idx, const ClassInfo* want) {
  Box* box = ToBox(L, idx);
  return box && box->cls && want && Derives(box->cls, want);
}

// The size must cover at least a Box. The caller still has to set cls and ptr; until cls is set,
// the box reads as released.
Box* NewHeldBox(lua_State* L, ClassInfo& cls, size_t size) {
  if (cls.heldMetatable == LUA_NOREF) {
    // The instance metatable but for its finalizer: a held object is never destroyed.
    lua_createtable(L, 0, 3);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    for (const char* event : {"__index", "__newindex", "__tostring"}) {
      lua_getfield(L, -1, event);
      lua_setfield(L, -3, event);
    }
    lua_pop(L, 1);
    cls.heldMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  auto* box = new (lua_newuserdata(L, size)) Box();
  box->held = true;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.heldMetatable);
  lua_setmetatable(L, -2);
  return box;
}

namespace {
// Moves a held object to the heap, owned by its userdata, which gets the finalizer that releases it.
void Adopt(lua_State* L, int idx, Box& box) {
  // Pushing shifts negative indices, so they are made absolute first: with 3 values on the stack,
  // -1 becomes 3 - 1 + 1 = 3. Pseudo-indices stay as they are.
  idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
  box.owned = box.cls->adopt(box.ptr);
  box.ptr = box.owned.get();
  box.held = false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, box.cls->metatable);
  lua_setmetatable(L, idx);
}
}  // namespace

// The result refers to the box inside the userdata, so copy the pointer if it must outlast that
// userdata. A held object is moved to the heap first if its class can adopt.
const std::shared_ptr<void>& CheckOwned(lua_State* L, int idx) {
  Box* box = ToBox(L, idx);
  if (box && box->held && box->cls && box->cls->adopt) Adopt(L, idx, *box);
  if (!box || !box->owned)
    luaL_argerror(L, idx, lua_pushfstring(L, "object owned by scripts expected, got %s", TypeNameOf(L, idx)));
  return box->owned;
}

const char* BoxRefusal(lua_State* L, int idx) {
  Box* box = ToBox(L, idx);
  if (!box) return nullptr;
  if (!box->cls) return "released object";
  if (box->weak && !box->handle) return "destroyed object";
  return nullptr;
}

// Nil is not alive; numbers, strings, tables and foreign userdata are, as only a box can lose its
// object.
bool IsAlive(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return false;
  if (lua_type(L, idx) != LUA_TUSERDATA) return true;
  Box* box = ToBox(L, idx);
  return !box || BoxAlive(*box);
}

}  // namespace LuaBind
