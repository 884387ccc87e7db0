#pragma once

struct lua_State;

namespace Corvid {

// Corvid.Util's request signing, image bytes and device settings, added to the class that
// BindUtilClasses makes.
void BindUtilDeviceMembers(lua_State* L);

}  // namespace Corvid
