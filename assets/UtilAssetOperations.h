#pragma once
#include <string>

#include "script/lua/Function.h"

struct lua_State;

namespace kiln {
class SpriteRenderer;
}

// The members of Corvid.Util that load assets: they need this layer, so they live here and join the class
// that util/ binds.
namespace Corvid::UtilAssetOperations {

// The sprite that GameResManager's LoadSpite gives for the path, on the renderer when there is one.
void SetSpriteRender(kiln::SpriteRenderer* sr, const std::string& path);
// The texture named like the file of resPath out of the bundle DataPath + resPath + ".kiln3d" (kept in the
// AssetBundleManager's cache under that address), handed to mFunc, whose handle is released afterwards. A
// bundle that cannot be opened logs "AssetBundle.LoadFromFile error=>" and the reason, calls nothing and
// throws ScriptError.
void LoadHallTexture(const std::string& resPath, LuaBind::Function mFunc);

// Adds both to Corvid.Util for scripts.
void Bind(lua_State* L);

}  // namespace Corvid::UtilAssetOperations
