#pragma once

struct lua_State;

namespace Corvid {

// Registers every host class that scripts may see.
void BindHostClasses(lua_State* L);

// Per subsystem; each lives beside the classes it binds.
void BindEngineClasses(lua_State* L);
void BindAppClasses(lua_State* L);
void BindFrameClasses(lua_State* L);
void BindNetClasses(lua_State* L);
void BindScriptClasses(lua_State* L);
void BindUtilClasses(lua_State* L);

}  // namespace Corvid
