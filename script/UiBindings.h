#pragma once

struct lua_State;

namespace Corvid {

// The widget toolkit for scripts: kiln.ui.Widget, Label, Button, Slider, ScrollBar, Panel, Root, Camera and
// EventListener.
void BindUiClasses(lua_State* L);

}  // namespace Corvid
