#include <gtest/gtest.h>

#include "script/LuaConst.h"
#include "script/LuaLoader.h"
#include "script/TextAssetSource.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

// The development source: the .lua files of a folder stand for the script tree and its path list.
TEST(FolderScripts, TheFolderStandsForTheScriptTree) {
  TempDir dir;
  WriteFile(dir / "lua/Main.lua", "-- main");
  WriteFile(dir / "lua/A/Main.lua", "-- a main");
  WriteFile(dir / "lua/Logic/Hall.lua", "-- hall");
  WriteFile(dir / "lua/notes.md", "not a script");
  WriteFile(dir / "secret.lua", "-- outside");
  Corvid::FolderTextAssetSource source(dir / "lua");
  const std::string outside = (dir / "secret.lua").string();

  // The packer's order: the exact "Main.lua" before the longer entry that contains it.
  EXPECT_EQ(source.LoadText(Corvid::LuaConst::luaPathStr), R"(["Main.lua", "A/Main.lua", "Logic/Hall.lua"])");
  const struct {
    const char* assetPath;
    std::optional<std::string> text;
  } cases[] = {
      {"Assets/AssetBundle/lua/lua_64/Logic/Hall.lua.txt", "-- hall"},
      {"Assets/AssetBundle/lua/lua_32/A/Main.lua.txt", "-- a main"},
      {"Logic/Hall.lua", "-- hall"},  // a module read by its plain path
      {"Assets/AssetBundle/lua/lua_64/Missing.lua.txt", std::nullopt},
      {"notes.md", std::nullopt},
      {"../secret.lua", std::nullopt},
      {"Assets/AssetBundle/lua/lua_64/../../secret.lua.txt", std::nullopt},
      {outside.c_str(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(source.LoadText(c.assetPath), c.text) << c.assetPath;
}

// Through the loader as the shell reads scripts.
TEST(FolderScripts, TheLoaderReadsModulesFromTheFolder) {
  TempDir dir;
  WriteFile(dir / "lua/Main.lua", "-- main");
  WriteFile(dir / "lua/Logic/NetMain.lua", "-- net main");
  Corvid::TextAssetSource::SetCurrent(std::make_unique<Corvid::FolderTextAssetSource>(dir / "lua"));
  Corvid::LuaLoader loader;
  loader.bundleSearchPaths = {"Main.lua", "Logic/NetMain.lua"};
  EXPECT_EQ(loader.ReadFile("Main"), "-- main");
  EXPECT_EQ(loader.ReadFile("Logic/NetMain.lua"), "-- net main");
  EXPECT_EQ(loader.ReadFile("Logic/Absent"), std::nullopt);
  Corvid::TextAssetSource::SetCurrent(nullptr);
}

}  // namespace
}  // namespace corvid::test
