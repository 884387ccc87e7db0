#pragma once

struct lua_State;

namespace Corvid {

// The panel component, the panel manager and the game's asset facade.
void BindPanelClasses(lua_State* L);

// Corvid.Util.AddGameObject: a node, or a path below the panel manager's UI root (UtilPanelBindings.cpp).
void BindUtilPanelClasses(lua_State* L);

}  // namespace Corvid
