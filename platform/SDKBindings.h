#pragma once

struct lua_State;

// The SDK bridge classes and their singleton bases, for scripts.
void BindSDKClasses(lua_State* L);
