#pragma once

struct lua_State;

namespace Corvid {

// The byte buffers, packet helpers and the three connections for scripts.
void BindNetClasses(lua_State* L);

}  // namespace Corvid
