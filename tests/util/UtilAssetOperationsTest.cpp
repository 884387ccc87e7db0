/*
 * Loads hall textures and sets sprites through Corvid.Util from Lua, then checks what the script
 * heard and what stayed behind in C++. Bundles are written at the address HallBundle builds, a
 * script call opens them, and the Lua globals calls, heard and weak carry the outcome back to the
 * assertions. Those globals last for a whole test, so later counts build on earlier calls unless
 * the test resets them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/GameResManager.h"
#include "engine/EncodedAsset.h"
#include "engine/Node.h"
#include "engine/SpriteRenderer.h"
#include "tests/assets/BundleFiles.h"
#include "tests/assets/PanelFixture.h"
#include "tests/support/TinyPng.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::AssetBundleManager;

// The versioning package's panels and art in use, a GameResManager placed, and U = Corvid.Util.
class UtilAssetOperations : public PanelFixture {
 protected:
  // The base set-up comes first because host and the Lua state used below belong to it.
  void SetUp() override {
    PanelFixture::SetUp();
    host->AddComponent<Corvid::GameResManager>();
    Lua("U = Corvid.Util");
    // Scripts hand their callbacks over and drop them; a weak table shows whether the host let go too.
    Lua("weak = setmetatable({}, {__mode = 'v'}) calls = 0 "
        "function callback() local f = function(t) calls = calls + 1 heard = t end weak[1] = f return f end");
  }
  // Must give the same address the loader opens: "hall/bg" becomes the data path followed by
  // "hall/bg.kiln3d".
  static std::string HallBundle(const std::string& resPath) { return Corvid::Util::DataPath() + resPath + ".kiln3d"; }
  // Collects twice because an object with a finalizer is freed only in the cycle after the one
  // that finalizes it. Only the latest callback is tracked, since callback() overwrites weak[1].
  bool CallbackReleased() const { return Run("collectgarbage() collectgarbage() return weak[1] == nil") == "ok:true"; }
};

TEST_F(UtilAssetOperations, AHallTextureComesFromTheCachedBundleByItsFileName) {
  const std::string url = HallBundle("hall/bg");
  // The text comes first on purpose: taking the first asset would hand over the readme, so the
  // picture has to be found by the last part of "hall/bg".
  WriteBundle(url, {{"Assets/Hall/readme.txt", "main asset"}, {"Assets/Hall/bg.png", kTinyPng}});

  Lua("U.LoadHallTexture('hall/bg', callback())");
  EXPECT_EQ(Run("return calls .. ' ' .. heard.sourcePath"), "ok:1 Assets/Hall/bg.png");
  EXPECT_TRUE(CallbackReleased()) << "the function handle is released after the call";
  kiln::AssetBundle* cached = AssetBundleManager::GetAssetBundle(url);
  ASSERT_NE(cached, nullptr) << "kept in the cache under its address";

  // The next call takes the cached bundle: the file is no longer needed.
  fs::remove(url);
  // calls is not reset, so this second load must bring it to 2.
  Lua("U.LoadHallTexture('hall/bg', callback())");
  EXPECT_EQ(Run("return calls .. ' ' .. heard.sourcePath"), "ok:2 Assets/Hall/bg.png");
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(url), cached);
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, ""), 0u) << log.Dump();
}

// The two bundles miss in different ways: one holds a picture under another name, the other has
// the right name on an asset that is not a picture. Both still call back once, with nil.
TEST_F(UtilAssetOperations, AHallTextureThatIsNoneCallsWithNil) {
  WriteBundle(HallBundle("hall/none"), {{"Assets/Hall/other.png", kTinyPng}});
  WriteBundle(HallBundle("hall/text"), {{"Assets/Hall/text.txt", "no picture"}});
  for (const char* resPath : {"hall/none", "hall/text"}) {
    // The marker tells a callback that passed nil from one that never assigned heard.
    Lua("heard = 'unset'");
    Lua(std::string("U.LoadHallTexture('") + resPath + "', callback())");
    EXPECT_EQ(Run("return calls .. ' ' .. tostring(heard)"), "ok:1 nil") << resPath;
    EXPECT_TRUE(CallbackReleased()) << resPath;
    Lua("calls = 0");
  }
}

TEST_F(UtilAssetOperations, ABundleThatCannotBeOpenedIsAnErrorAndCallsNothing) {
  const std::string url = HallBundle("hall/missing");
  // Run returns a failure as text beginning with "error:", so the raised error can be inspected
  // here.
  const std::string result = Run("U.LoadHallTexture('hall/missing', callback())");
  // rfind with position 0 can only match at the start, which makes this a prefix check.
  EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
  EXPECT_NE(result.find("AssetBundle.LoadFromFile error=>"), std::string::npos) << result;
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "AssetBundle.LoadFromFile error=>"), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(url)) << "the reason names the file";
  EXPECT_EQ(Run("return calls"), "ok:0");
  EXPECT_TRUE(CallbackReleased());
  EXPECT_EQ(AssetBundleManager::GetAssetBundle(url), nullptr);

  // Not remembered: once the file is there, the next call opens it.
  WriteBundle(url, {{"Assets/Hall/missing.png", kTinyPng}});
  Lua("U.LoadHallTexture('hall/missing', callback())");
  EXPECT_EQ(Run("return calls .. ' ' .. heard.sourcePath"), "ok:1 Assets/Hall/missing.png");

  // Without a function nothing happens at all, not even the open.
  log.Clear();
  // No bundle exists for hall/elsewhere, so an attempt to open it would leave an error in the log
  // just cleared.
  Lua("U.LoadHallTexture('hall/elsewhere', nil)");
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, ""), 0u) << log.Dump();
}

TEST_F(UtilAssetOperations, SpriteRenderersTakeTheSpriteOfTheAssetFacade) {
  auto* sr = kiln::Node::Create("Icon")->AddComponent<kiln::SpriteRenderer>();
  lua_State* L = lua->state()->L();
  // The renderer goes in as a global so that the script line can pass it like any other Lua value.
  LuaBind::Stack<kiln::SpriteRenderer*>::push(L, sr);
  lua_setglobal(L, "sr");
  Lua("U.SetSpriteRender(sr, '" + Art("Skill/fire.png") + "')");
  // The cast gives access to type and source path, and a null result also covers a renderer that
  // got no sprite.
  auto* sprite = dynamic_cast<kiln::EncodedAsset*>(sr->sprite());
  ASSERT_NE(sprite, nullptr) << log.Dump();
  EXPECT_EQ(sprite->type(), kiln::AssetType::Sprite);
  EXPECT_EQ(sprite->sourcePath(), Art("Skill/fire.png"));
  Lua("U.SetSpriteRender(nil, '" + Art("Skill/fire.png") + "')");  // no renderer: nothing to do

  // A frame runs after the destroy so that the manager is gone when the script calls again; the
  // setter then raises an error instead of ignoring the request.
  kiln::Destroy(host->GetComponent<Corvid::GameResManager>());
  Frames(1);
  EXPECT_NE(Run("U.SetSpriteRender(sr, 'x')").find("no GameResManager"), std::string::npos);
}

}  // namespace
}  // namespace corvid::test
