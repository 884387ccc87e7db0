/*
 * Builds the table by running the stored closures in order, each leaving a key below its value for
 * a raw set.
 */
#include "script/lua/NewTable.h"

#include "script/lua/Error.h"

namespace LuaBind {

void NewTable::Push(lua_State* L) const {
  // One slot each for the table, a key and its value; nested tables check again.
  if (!lua_checkstack(L, 3)) throw Error("table nested too deeply");
  lua_createtable(L, 0, static_cast<int>(m_entries.size()));
  for (const auto& entry : m_entries) {
    entry(L);
    // NaN is the one number unequal to itself.
    const bool badKey = lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) != lua_tonumber(L, -2));
    if (badKey)
      lua_pop(L, 2);
    else
      lua_rawset(L, -3);
  }
}

}  // namespace LuaBind
