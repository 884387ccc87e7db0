/*
 * Checks how a module name becomes an asset path and how that asset is read, first on a bare
 * loader and then through a full script start. The loader walks bundleSearchPaths in order and
 * takes the first entry that contains the name; with no such entry, the name itself is the path.
 * Assets come from a map source installed beforehand, so a test decides exactly which paths exist.
 */
#include <gtest/gtest.h>

#include "script/LuaLoader.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

class LuaLoaderTest : public ::testing::Test {
 protected:
  // Members are built in this order, so the map source is installed before the loader exists.
  MapSource& source = InstallMapSource();
  Corvid::LuaLoader loader;
};

TEST_F(LuaLoaderTest, FirstListEntryContainingTheNameWins) {
  source.Set(ScriptAsset("Logic/NetMain.lua"), "-- net main");
  source.Set(ScriptAsset("Main.lua"), "-- main");
  loader.bundleSearchPaths = {"Logic/NetMain.lua", "Main.lua"};
  // "Main" also occurs inside "Logic/NetMain.lua", so that entry wins although an exact one
  // follows. The order of the list therefore decides which script runs.
  EXPECT_EQ(loader.ReadFile("Main"), "-- net main");
  EXPECT_EQ(loader.AssetPathOf("Main"), ScriptAsset("Logic/NetMain.lua"));

  loader.bundleSearchPaths = {"Main.lua", "Logic/NetMain.lua"};
  EXPECT_EQ(loader.ReadFile("Main"), "-- main");
  // "Main.lua" does not contain "Logic/NetMain", so the search goes on to the second entry.
  EXPECT_EQ(loader.ReadFile("Logic/NetMain"), "-- net main");
}

TEST_F(LuaLoaderTest, NameWithAndWithoutExtensionReadTheSameAsset) {
  source.Set(ScriptAsset("Logic/Hall.lua"), "return 1");
  loader.bundleSearchPaths = {"Logic/Hall.lua"};
  EXPECT_EQ(loader.ReadFile("Logic/Hall"), "return 1");
  EXPECT_EQ(loader.ReadFile("Logic/Hall.lua"), "return 1");
  EXPECT_EQ(loader.AssetPathOf("Logic/Hall"), loader.AssetPathOf("Logic/Hall.lua"));
}

TEST_F(LuaLoaderTest, WithoutAListEntryTheModuleNameIsAPlainAssetPath) {
  source.Set("Tools/Plain.lua", "return 'plain'");
  EXPECT_EQ(loader.ReadFile("Tools/Plain"), "return 'plain'");
  // A list without a matching entry must act like an empty one.
  loader.bundleSearchPaths = {"Logic/Other.lua"};
  EXPECT_EQ(loader.ReadFile("Tools/Plain.lua"), "return 'plain'");
  EXPECT_EQ(loader.AssetPathOf("Tools/Plain"), "Tools/Plain.lua");
}

TEST_F(LuaLoaderTest, MissingAssetIsNothingAndBytesComeBackUnchanged) {
  loader.bundleSearchPaths = {"Main.lua"};
  // Main is listed but has no asset, while Absent is not even listed; both give nothing.
  EXPECT_EQ(loader.ReadFile("Main"), std::nullopt);
  EXPECT_EQ(loader.ReadFile("Absent"), std::nullopt);
  // The explicit length of 7 keeps the zero byte and what follows it, which a plain C string would
  // cut off.
  const std::string bytes("\x1bLJ\0\r\n\xff", 7);
  source.Set(ScriptAsset("Main.lua"), bytes);
  EXPECT_EQ(loader.ReadFile("Main"), bytes);
}

TEST_F(LuaLoaderTest, LatestLoaderIsTheProcessInstanceUntilDestroyed) {
  EXPECT_EQ(Corvid::LuaLoader::Instance(), &loader);
  {
    Corvid::LuaLoader second;
    EXPECT_EQ(Corvid::LuaLoader::Instance(), &second);
  }
  // The end of the second loader clears the instance. It does not fall back to the first, which is
  // still alive.
  EXPECT_EQ(Corvid::LuaLoader::Instance(), nullptr);
}

// The whole start reads through the loader: without a script path list, "Main" is the asset "Main.lua".
TEST(LuaLoaderStart, MissingPathListFallsBackToPlainAssetPaths) {
  MapSource& source = InstallMapSource();
  source.Set("Main.lua", "function Main() started = true end");
  source.Set("Logic/Helper.lua", "return {answer = 42}");
  kiln::Engine engine(VirtualClock());
  auto* manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
  ASSERT_TRUE(manager->InitStart());
  EXPECT_EQ(Eval(manager->state()->L(), "return started"), "ok:true");
  EXPECT_EQ(Eval(manager->state()->L(), "return require('Logic/Helper').answer"), "ok:42");
}

}  // namespace
}  // namespace corvid::test

namespace corvid::test {
namespace {

// A list that is not all strings is refused whole, never read in part.
TEST(LuaLoaderStart, MalformedPathListIsReportedAndPlainPathsAreUsed) {
  // An object in place of an array, an array with a number in it, and an array that never closes.
  // In the second, "Main.lua" comes before the bad element, so a partial read would show up as
  // 'listed'.
  for (const char* list : {R"({"Main.lua": true})", R"(["Main.lua", 3])", R"(["Main.lua")"}) {
    SCOPED_TRACE(list);
    LogCapture log;
    MapSource& source = InstallMapSource();
    source.Set("Assets/AssetBundle/lua/luapath.txt", list);
    // Both paths hold a Main script, and the value each assigns to started tells which one was
    // read.
    source.Set("Main.lua", "function Main() started = 'plain' end");
    source.Set(ScriptAsset("Main.lua"), "function Main() started = 'listed' end");
    kiln::Engine engine(VirtualClock());
    auto* manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    ASSERT_TRUE(manager->InitStart());
    EXPECT_EQ(Eval(manager->state()->L(), "return started"), "ok:plain");
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "luapath.txt"), 1u) << log.Dump();
    EXPECT_TRUE(manager->luaLoader()->bundleSearchPaths.empty());
  }
}

}  // namespace
}  // namespace corvid::test
