#pragma once
#include <string_view>

#include <lua.hpp>

#include "script/lua/ClassInfo.h"

namespace LuaBind {

// Creates (or reuses) the script-visible table of a class under a dotted global name, creating the
// nested tables on the way, and gives it the class metatable: static properties, base class
// lookups, script-added functions kept beside the host's members, and Class(...) as Class.New(...).
// Throws Error if a part of the path holds something other than a table.
void BindClassTable(lua_State* L, ClassInfo& info, std::string_view dottedName);

// Stores the function on top of the stack (popped) in one of the class's member tables.
void SetMember(lua_State* L, int tableRef, const char* name);

}  // namespace LuaBind
