#pragma once

struct lua_State;

namespace Corvid {

// The app's classes for scripts: the global settings, the game manager, and the frame managers.
void BindAppClasses(lua_State* L);
void BindFrameClasses(lua_State* L);

}  // namespace Corvid
