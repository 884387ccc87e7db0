#pragma once

struct lua_State;

namespace Corvid {

// Corvid.Util's scene-node, click, registry and tween members for scripts (the registry's AddGameObject
// comes with the panels, which know the UI root), with kiln.Tween, kiln.ParticleSystem and
// kiln.SkeletonAnimation.
void BindUtilNodeClasses(lua_State* L);

}  // namespace Corvid
