/*
 * Keeps each state's shared data and object cache in the Lua registry, keyed by the addresses of
 * two static chars. Token creates the data on first use and afterwards returns another share of
 * it. When the state closes, __gc marks the data dead and drops the registry's share, while
 * handles keep theirs. Open can run again without replacing either entry.
 */
#include "script/lua/StateToken.h"

#include <cstdio>
#include <new>

#include <lua.hpp>

#include "script/lua/ClassInfo.h"

namespace LuaBind {
namespace {

const char kTokenKey = 0;
const char kCacheKey = 0;

int TokenGc(lua_State* L) {
  auto* token = static_cast<StateToken*>(lua_touserdata(L, 1));
  // Cleared before the registry's share goes, so remaining holders see the state as closed.
  if ((*token)) (*token)->alive = false;
  token->~StateToken();
  return 0;
}

int IsNullGlobal(lua_State* L) {
  lua_pushboolean(L, !IsAlive(L, 1));
  return 1;
}

}  // namespace

StateData::StateData() = default;
StateData::~StateData() = default;

StateToken Token(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kTokenKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (auto* existing = static_cast<StateToken*>(lua_touserdata(L, -1))) {
    StateToken token = *existing;
    lua_pop(L, 1);
    return token;
  }
  lua_pop(L, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kTokenKey));
  auto* slot = new (lua_newuserdata(L, sizeof(StateToken))) StateToken(std::make_shared<StateData>());
  (*slot)->main = L;
  // The metatable goes on after the token is constructed, so __gc cannot meet raw memory.
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, TokenGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *slot;
}

void Open(lua_State* L) {
  (void)Token(L);
  lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool hasCache = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!hasCache) {
    lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values: the cache alone does not keep an object from being collected.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushcfunction(L, IsNullGlobal);
  lua_setfield(L, LUA_GLOBALSINDEX, "isnull");
}

void PushObjectCache(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    Open(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kCacheKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
  }
}

void SetErrorHandler(lua_State* L, std::function<void(const std::string&)> handler) {
  Token(L)->errorHandler = std::move(handler);
}

void ReportError(lua_State* L, const std::string& message) {
  // This local share keeps the handler's storage alive even if the state closes during the call.
  StateToken token = Token(L);
  if (token->errorHandler)
    token->errorHandler(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace LuaBind
