/*
 * Loads assets from Lua, once synchronously and once asynchronously, and observes the asynchronous
 * load both through its callback and from a waiting coroutine. The content is opened before the
 * scripts start; the test then pumps frames from C++ until the script has noted both results in
 * `heard`.
 */
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "script/LuaManager.h"
#include "tests/script/ScriptedContent.h"

namespace corvid::test {
namespace {

// Scripts load assets by path through Strata.Asset, wait for them in a coroutine, and read what they got.
class AssetScriptTest : public ScriptedContent {
 protected:
  void SetUp() override {
    Open();
    ASSERT_NO_FATAL_FAILURE(StartScripts());
  }
};

TEST_F(AssetScriptTest, ScriptsLoadAndWaitForAssets) {
  EXPECT_EQ(Run("return Strata.Asset.Load('Assets/Config/config.xml', 'TextAsset').asset.text"), "ok:<config/>");
  ASSERT_EQ(Run(R"(
    heard = {}
    local login = Strata.Asset.LoadAsync('Assets/UI/Login.prefab', 'NodeTemplate', function(a) heard.callback = a.asset.type end)
    coroutine.start(function()
      coroutine.www(login)
      heard.waited = tostring(login.isDone) .. ' ' .. login.asset.sourcePath .. ' ' .. tostring(login:MoveNext())
    end))"),
            "ok:nil");
  // Waits for both marks, so the test does not depend on whether the callback or the coroutine
  // finishes first.
  ASSERT_TRUE(RunUntil([&] { return Run("return heard.waited ~= nil and heard.callback ~= nil") == "ok:true"; }))
      << log.Dump();
  EXPECT_EQ(Run("return heard.waited"), "ok:true Assets/UI/Login.prefab false");
  EXPECT_EQ(Run("return heard.callback"), "ok:NodeTemplate");
  // The cache is keyed by asset path, and the script never released the first load, so its entry
  // is still there.
  EXPECT_EQ(Run("return Strata.Asset.Cache['Assets/Config/config.xml'].pathOrURL"), "ok:Assets/Config/config.xml");

  // An unknown path quietly answers nil, whereas an unknown type name or an empty path comes back
  // as error text.
  EXPECT_EQ(Run("return Strata.Asset.LoadAsync('Assets/Nowhere.txt')"), "ok:nil");
  EXPECT_NE(Run("return Strata.Asset.LoadAsync('Assets/Config/config.xml', 'Spaceship')").find("unknown asset type"),
            std::string::npos);
  EXPECT_NE(Run("return Strata.Asset.LoadAsync('')").find("error:"), std::string::npos);
}

}  // namespace
}  // namespace corvid::test
