#pragma once

struct lua_State;

namespace Corvid {

// The engine's and the script host's classes for scripts; the script host's registration adds them.
void BindEngineClasses(lua_State* L);
void BindScriptClasses(lua_State* L);

}  // namespace Corvid
