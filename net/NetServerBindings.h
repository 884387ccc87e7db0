#pragma once

struct lua_State;

namespace Corvid {

// The three server connections and their singleton bases, for scripts.
void BindNetServerClasses(lua_State* L);

}  // namespace Corvid
