#pragma once

struct lua_State;

namespace Corvid {

// Corvid.Util for scripts.
void BindUtilClasses(lua_State* L);

}  // namespace Corvid
