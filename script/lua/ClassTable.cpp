/*
 * Makes a C++ class usable from scripts as a table under a dotted global path. BindClassTable
 * finds or creates that table and gives it a metatable whose three handlers carry the ClassInfo
 * pointer as an upvalue, while SetMember fills member tables such as the ones they search. Index
 * reads and writes reach the handlers just for keys the table lacks, so a value stored in the
 * table itself wins. The ClassInfo must keep its address for as long as scripts can reach the
 * table.
 */
#include "script/lua/ClassTable.h"

#include <string>

#include "script/lua/Error.h"
#include "script/lua/MemberLookup.h"

namespace LuaBind {
namespace {

using detail::CallSetter;
using detail::KeyText;
using detail::Lookup;
using detail::UpvalueClass;
using detail::Walk;


// Reached only for keys the class table does not hold itself.
int ClassIndex(lua_State* L) {
  ClassInfo* info = UpvalueClass(L);
  auto statics = [L](ClassInfo* c) {
    if (!Lookup(L, c->staticGetters, 2)) return false;
    lua_call(L, 0, 1);
    return true;
  };
  // Static properties are tried along the bases before any method, so an inherited one hides a
  // method of the class itself.
  if (Walk(info, statics)) return 1;
  auto inherited = [L, info](ClassInfo* c) {
    if (c != info && Lookup(L, c->classTable, 2)) return true;
    return Lookup(L, c->methods, 2);  // Class.Method(obj, ...) works too
  };
  if (Walk(info, inherited)) return 1;
  lua_pushnil(L);
  return 1;
}

int ClassNewIndex(lua_State* L) {
  ClassInfo* info = UpvalueClass(L);
  enum { kNone, kSet, kReadOnly } found = kNone;
  auto statics = [L, info, &found](ClassInfo* c) {
    if (Lookup(L, c->staticSetters, 2)) {
      lua_pushvalue(L, 3);
      CallSetter(L, 1, info->name.c_str(), KeyText(L, 2));
      found = kSet;
      return true;
    }
    // The setter lookup has already failed for this class, so a getter here means read-only; it is
    // popped uncalled.
    if (Lookup(L, c->staticGetters, 2)) {
      lua_pop(L, 1);
      found = kReadOnly;
      return true;
    }
    return false;
  };
  Walk(info, statics);
  if (found == kReadOnly)
    return luaL_error(L, "property '%s' is read-only", lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?");
  if (found == kNone) {
    // Scripts extend the class table with their own functions and fields.
    lua_settop(L, 3);
    // A plain set would re-enter this handler, as the key is still absent.
    lua_rawset(L, 1);
  }
  return 0;
}

int ClassCall(lua_State* L) {
  ClassInfo* info = UpvalueClass(L);
  lua_pushliteral(L, "New");
  // The raw read skips ClassIndex, so a base's New is never used to construct a derived class.
  lua_rawget(L, 1);
  if (!lua_isfunction(L, -1)) return luaL_error(L, "%s has no constructor", info->name.c_str());
  // Class(a, b) arrives as Class, a, b; New takes slot 1, leaving 3 - 1 = 2 arguments.
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The first dot outside angle brackets: a generic's name ("Singleton1<Corvid.AssetLoadManager>") is one part.
size_t NextSeparator(std::string_view name) {
  // "UI.List<Game.Item>" splits at 2 only, since the second dot is at depth 1.
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>' && depth > 0) --depth;
    if (name[i] == '.' && depth == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

void BindClassTable(lua_State* L, ClassInfo& info, std::string_view dottedName) {
  int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::string_view rest = dottedName;
  while (true) {
    size_t dot = NextSeparator(rest);
    std::string part(rest.substr(0, dot));
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      throw Error("cannot bind class '" + std::string(dottedName) + "': '" + part + "' is not a table");
    }
    // Dropping the parent leaves one table on the stack for the next part.
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  // luaL_ref pops this copy; the original stays for lua_setmetatable.
  lua_pushvalue(L, -1);
  if (info.classTable != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, info.classTable);
  info.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
  info.name = std::string(dottedName);

  lua_createtable(L, 0, 4);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, ClassIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, ClassNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, ClassCall, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_settop(L, top);
}

// With function, table, name stacked, -3 is the function. An existing member of that name is
// replaced.
void SetMember(lua_State* L, int tableRef, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushstring(L, name);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

}  // namespace LuaBind
