#pragma once

struct lua_State;

namespace Strata {

// The package's classes for scripts, under the global table Strata.
void BindSchedulerClasses(lua_State* L);
void BindUtilityClasses(lua_State* L);
void BindManifestClasses(lua_State* L);
void BindVersionsClasses(lua_State* L);
void BindAssetClasses(lua_State* L);

}  // namespace Strata
