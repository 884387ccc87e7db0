#pragma once

struct lua_State;

namespace Corvid {

// The widgets for scripts: kiln.ui.Label, kiln.ui.Button, kiln.ui.Slider.
void BindUiClasses(lua_State* L);

}  // namespace Corvid
