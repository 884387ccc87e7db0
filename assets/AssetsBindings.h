#pragma once

struct lua_State;

namespace Corvid {

// Registers kiln.AssetBundle, Corvid.AssetBundleManager, Corvid.ResourceManager, Corvid.AssetLoadManager
// and Singleton1<Corvid.AssetLoadManager> for scripts.
void BindAssetsClasses(lua_State* L);

}  // namespace Corvid
