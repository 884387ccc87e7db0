/*
 * Checks the bundle cache, its bundles and the resource manager from Lua, by running script text
 * and comparing the string that comes back. SetUp puts two bundles in the data folder for
 * synchronous loads and a third in the server's folder for downloads, then starts the script host
 * and publishes the globals rm, B and hall. The download and initialize tests step engine frames
 * themselves, because their answers arrive only in a later frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ShellRegistration.h"
#include "assets/AssetBundleManager.h"
#include "assets/ResourceManager.h"
#include "script/LuaManager.h"
#include "script/lua/LuaBind.h"
#include "tests/assets/BundleFixture.h"
#include "tests/script/ShellFixture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

// The bundle cache, bundles and the resource manager as scripts see them; `rm` is the resource manager.
class AssetsScriptTest : public BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    WriteBundle(Corvid::Util::DataPath() + "hall.kiln3d",
                {{"Assets/Hall/hall.txt", "hall"}, {"Assets/Hall/Images/room.png", "\x89PNG\r\n\x1a\nroom"}});
    WriteTextBundle(Corvid::Util::DataPath() + "box.kiln3d", "box");
    WriteTextBundle(dir / "served/Game_2/room.kiln3d", "room");
    Corvid::RegisterShell();
    MapSource& source = InstallMapSource();
    source.Set(ScriptAsset("Main.lua"), "function Main() end");
    source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
    kiln::Node* gameManager = kiln::Node::Create("GameManager");
    lua = gameManager->AddComponent<Corvid::LuaManager>();
    ASSERT_TRUE(lua->InitStart()) << log.Dump();
    // PushValue leaves the component on the Lua stack and lua_setglobal pops it again, so the
    // stack ends as it began.
    LuaBind::PushValue(lua->state()->L(), gameManager->AddComponent<Corvid::ResourceManager>());
    lua_setglobal(lua->state()->L(), "rm");
    ASSERT_EQ(Run("B = Corvid.AssetBundleManager hall = '" + Corvid::Util::DataPath() + "hall.kiln3d'"), "ok:nil");
  }
  // The text is "ok:" followed by the returned value, so a chunk that returns nothing gives
  // "ok:nil".
  std::string Run(std::string_view code) { return Eval(lua->state()->L(), code); }

  Corvid::LuaManager* lua = nullptr;
};

TEST_F(AssetsScriptTest, ScriptsUseTheCacheAndItsBundles) {
  ASSERT_EQ(Run("b = B.SyncLoadAssetBundle(hall)"), "ok:nil") << log.Dump();
  struct Case {
    const char* code;
    const char* result;
  };
  // The short name 'room' finds the picture only when the type fits: Texture2D yields it, while
  // TextAsset, a known type, yields nil. An unknown type is an error instead, as checked after the
  // loop.
  const Case cases[] = {
      {"return b.name", "ok:hall.kiln3d"},
      {"return b.mainAsset.text", "ok:hall"},
      {"return b:LoadAsset('room', 'Texture2D').type", "ok:Texture2D"},
      {"return b:LoadAsset('Assets/Hall/hall.txt').text", "ok:hall"},
      {"return b:LoadAsset('room', 'TextAsset') == nil", "ok:true"},
      {"return B.GetAssetBundle(hall) == b", "ok:true"},
      {"return B.listAssetBundleDownloaded[1] == hall", "ok:true"},
      {"return B.GetAssetBundle('elsewhere') == nil", "ok:true"},
      {"return rm:LoadBundle('Box').mainAsset.text", "ok:box"},
      {"return rm:GetSystemBoxBundle() == nil", "ok:true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.result) << c.code;
  EXPECT_NE(Run("return b:LoadAsset('room', 'Nonsense')").find("unknown asset type 'Nonsense'"), std::string::npos);

  // The bundle is unloaded directly, not through the cache, and the cache must still stop handing
  // it out.
  ASSERT_EQ(Run("b:Unload(true)"), "ok:nil");
  EXPECT_EQ(Run("return B.GetAssetBundle(hall) == nil"), "ok:true");
  EXPECT_EQ(Run("B.DeleteAllAssetBundle() return #B.listAssetBundleDownloaded"), "ok:0");
}

// A script coroutine waits for a download with coroutine.www and then finds the bundle cached, or the
// error.
TEST_F(AssetsScriptTest, ScriptsAwaitADownload) {
  // fetch is a global so that the second half can reuse it. On success d.error is empty, which
  // makes the result "|true".
  ASSERT_EQ(Run("function fetch(url) coroutine.start(function() local d = B.DownloadAssetBundle(url, 1) "
                "coroutine.www(d) result = d.error .. '|' .. tostring(B.GetAssetBundle(url) ~= nil) end) end "
                "fetch('" + Url("/Game_2/room.kiln3d") + "')"),
            "ok:nil");
  ASSERT_TRUE(RunUntil([&] { return Run("return result") != "ok:nil"; })) << log.Dump();
  EXPECT_EQ(Run("return result"), "ok:|true");

  // Without clearing result first, the wait below would end at once on the value of the first
  // download.
  ASSERT_EQ(Run("result = nil fetch('" + Url("/Game_2/none.kiln3d") + "')"), "ok:nil");
  ASSERT_TRUE(RunUntil([&] { return Run("return result") != "ok:nil"; })) << log.Dump();
  const std::string result = Run("return result");
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(result.rfind("ok:WWW download:HTTP 404 from ", 0), 0u) << result;
  EXPECT_TRUE(result.ends_with("|false")) << result;
}

// initialize calls back one frame later.
TEST_F(AssetsScriptTest, ScriptsWaitOnInitialize) {
  ASSERT_EQ(Run("started = kiln.Time.frameCount "
                "rm:initialize(function() called = kiln.Time.frameCount end)"),
            "ok:nil");
  EXPECT_EQ(Run("return called"), "ok:nil");
  engine->RunFrame();
  engine->RunFrame();
  // The difference fixes the frame of the call: 1 means the first frame after the request. A
  // second call in the extra frame would overwrite called and give 2.
  EXPECT_EQ(Run("return called - started"), "ok:1");
}

}  // namespace
}  // namespace corvid::test
