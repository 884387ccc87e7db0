/*
 * Drives manifests from Lua through the bound Strata.Manifest class and compares what the scripts
 * return as text. Run evaluates a chunk and gives "ok:" with the result or "error:" with the
 * message. Globals set by one chunk stay for the next within a test, since both run in the same
 * Lua state, so the order of the Run calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/lua/State.h"
#include "strata/Manifest.h"
#include "strata/StrataBindings.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

class ManifestScriptTest : public ::testing::Test {
 protected:
  // The classes must be bound before a script names Strata; HALL hands the scripts the fixture's
  // path.
  void SetUp() override {
    Strata::BindManifestClasses(L);
    lua_pushstring(L, FixturePath("manifests/hall.json").c_str());
    lua_setglobal(L, "HALL");
  }
  // The switch is a static C++ member that outlives the Lua state, so a script that turns it on
  // would otherwise affect later tests.
  void TearDown() override { Strata::Manifest::SaveAssetsWithDirectory = false; }

  std::string Run(std::string_view code) { return Eval(L, code); }

  LuaBind::State L;
};

TEST_F(ManifestScriptTest, ScriptsReadAManifest) {
  ASSERT_EQ(Run(R"(
    seen = {}
    m = Strata.Manifest.New()
    m.onReadAsset = function(path) seen[#seen + 1] = path end
    m:Load(HALL))"),
            "ok:nil");
  EXPECT_EQ(Run("return #seen .. ' ' .. seen[2]"), "ok:5 Assets/UI/A.png");
  EXPECT_EQ(Run("return m.version .. ' ' .. m.appVersion .. ' ' .. #m.bundles"), "ok:12 1.0.2 4");
  EXPECT_EQ(Run("return tostring(m:Contains('hall')) .. tostring(m:Contains('nope'))"), "ok:truefalse");
  EXPECT_EQ(Run("local b = m:GetBundle('Assets/UI/B.png') return b.nameWithAppendHash .. ' ' .. b.size .. ' ' .. #b.assets"),
            "ok:ui/room_3c4d 9000000000 1");
  EXPECT_EQ(Run("return m:GetBundle('nope')"), "ok:nil");
  // The record lists positions 1 and 0, hence hall before shared; a nil bundle gives an empty
  // list, not an error.
  EXPECT_EQ(Run(R"(local d = m:GetDependencies(m:GetBundle('Assets/UI/B.png'))
                   return #d .. d[1].name .. d[2].name .. #m:GetDependencies(nil))"),
            "ok:2hallshared0");
  // The colon call also passes m itself as the first argument, and the binding must still pick out
  // 'ui'.
  EXPECT_EQ(Run("return Strata.Manifest.GetVersionFile('hall') .. ' ' .. m:GetVersionFile('ui')"), "ok:hall.version ui.version");
  // A record reached through the manifest stays valid, and read-only, after the manifest changes.
  EXPECT_EQ(Run("keep = m:GetBundle('shared') m.bundles = {} return #m.bundles .. keep.name"), "ok:0shared");
  EXPECT_NE(Run("keep.name = 'x'").find("read-only"), std::string::npos);
}

TEST_F(ManifestScriptTest, ScriptsUseDirectoriesOverrideAndAddedAssets) {
  // The switch goes on before the load, so that the loaded paths enter the directory index.
  ASSERT_EQ(Run(R"(
    Strata.Manifest.SaveAssetsWithDirectory = true
    a = Strata.Manifest.New() a:Load(HALL)
    b = Strata.Manifest.New() b:Override(a) b:AddAsset('Assets/UI/New.png'))"),
            "ok:nil");
  EXPECT_EQ(Run("return tostring(Strata.Manifest.SaveAssetsWithDirectory) .. tostring(b:IsDirectory('Assets/UI'))"),
            "ok:truetrue");
  // Directly in Assets/UI are A, B and the added New; Common/frame.png and Config/config.xml make
  // five below Assets. B.png counts once though two bundles list it.
  EXPECT_EQ(Run("return #b:GetAssetsWithDirectory('Assets/UI') .. ' ' .. #b:GetAssetsWithDirectory('Assets', true)"),
            "ok:3 5");
  EXPECT_EQ(Run("local e = b:GetBundle('Assets/UI/New.png') return e.name == '' and #e.assets"), "ok:0");
  EXPECT_EQ(Run("return b.version"), "ok:12");
}

TEST_F(ManifestScriptTest, FailuresRaiseScriptErrors) {
  ASSERT_EQ(Run("m = Strata.Manifest.New() m:Load(HALL)"), "ok:nil");
  const std::string missing = Run("m:Load('/nonexistent/hall.json')");
  EXPECT_NE(missing.find("error:/nonexistent/hall.json: manifest file not found"), std::string::npos) << missing;
  // The failed load left the earlier content in place.
  EXPECT_EQ(Run("return m.version"), "ok:12");
  // A record of another manifest whose dependency lies outside this one.
  ASSERT_EQ(Run("small = Strata.Manifest.New() small.bundles = { m:GetBundle('shared') }"), "ok:nil");
  const std::string outside = Run("small:GetDependencies(m:GetBundle('Assets/UI/B.png'))");
  EXPECT_NE(outside.find("depends on position 1, outside the 1 bundles"), std::string::npos) << outside;
  // The record depends on position 1, which a list of one bundle does not have, so the assignment
  // itself raises.
  const std::string refused = Run("small.bundles = { m:GetBundle('Assets/UI/B.png') }");
  EXPECT_NE(refused.find("depends on position 1"), std::string::npos) << refused;
  EXPECT_EQ(Run("return #small.bundles"), "ok:1");
}

}  // namespace
}  // namespace corvid::test
