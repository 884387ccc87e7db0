#pragma once

struct lua_State;

namespace Corvid {

// The scene pieces for scripts: cameras, rays and physics, colliders and rigid bodies, physics materials,
// shaders and materials, renderers, legacy animation and animators, under "kiln." names.
void BindSceneClasses(lua_State* L);

}  // namespace Corvid
