/*
 * Fetches an asset for a script and hands it straight to its user: a sprite to a renderer, a
 * texture to a Lua callback. Bundles opened for textures are cached by full path, so a later
 * request for the same path skips the file open.
 */
#include "assets/UtilAssetOperations.h"

#include <optional>

#include "assets/AssetBundleManager.h"
#include "assets/GameResManager.h"
#include "base/Debug.h"
#include "base/ScriptError.h"
#include "engine/AssetBundle.h"
#include "engine/SpriteRenderer.h"
#include "script/LuaState.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid::UtilAssetOperations {

void SetSpriteRender(kiln::SpriteRenderer* sr, const std::string& path) {
  if (!sr) return;
  GameResManager* resources = GameResManager::Instance();
  if (!resources) throw ScriptError("SetSpriteRender: no GameResManager is placed in the scenes");
  sr->SetSprite(resources->LoadSpite(path));
}

void LoadHallTexture(const std::string& resPath, LuaBind::Function mFunc) {
  // Without a callback nothing could receive the texture, so no bundle is opened.
  if (!mFunc) return;
  const std::string url = Util::DataPath() + resPath + ".kiln3d";
  kiln::AssetBundle* bundle = AssetBundleManager::GetAssetBundle(url);
  if (!bundle) {
    std::string error;
    bundle = kiln::AssetBundle::LoadFromFile(url, 0, error);
    if (!bundle) {
      const std::string text = "AssetBundle.LoadFromFile error=>" + error;
      Debug::LogError(text);
      throw ScriptError(text);  // the handle goes with mFunc
    }
    // The key is the exact path used for the lookup above; resPath keeps its letter case.
    AssetBundleManager::AddAssetBundle(url, bundle);
  }
  kiln::Object* texture = bundle->LoadAsset(Util::GetFileName(resPath), kiln::AssetType::Texture);
  LuaState::LogFailure(mFunc.Call(texture));
  mFunc.Release();
}

void Bind(lua_State* L) {
  LuaBind::Class<Util>(L, "Corvid.Util")
      .Static("SetSpriteRender", &SetSpriteRender)
      .Static("LoadHallTexture", [](const std::string& resPath, std::optional<LuaBind::Function> mFunc) {
        // An absent callback becomes an empty Function, which makes LoadHallTexture return at
        // once.
        LoadHallTexture(resPath, mFunc ? std::move(*mFunc) : LuaBind::Function());
      });
}

}  // namespace Corvid::UtilAssetOperations
