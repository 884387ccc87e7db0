/*
 * Boots an engine on a virtual clock with a started script manager, and gives tests a way into its
 * scripts. Run returns a chunk's outcome as text, while Lua expects a chunk that returns nothing.
 * SetUp fills the script source before the manager starts, and later frames pass when a test calls
 * Frames.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "script/LuaManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {

// An engine whose persistent data directory is the test's own, with a started script manager on the host
// node; U is Corvid.Util in the scripts.
class UtilEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    source.Set(ScriptAsset("Main.lua"), "function Main() end");
    source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
    Corvid::RegisterShell();
    auto options = VirtualClock(10);
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    host = kiln::Node::Create("GameManager");
    lua = host->AddComponent<Corvid::LuaManager>();
    ASSERT_TRUE(lua->InitStart()) << log.Dump();
    Lua("U = Corvid.Util");
  }
  std::string Run(std::string_view code) const { return Eval(lua->state()->L(), code); }
  void Lua(std::string_view code) const { ASSERT_EQ(Run(code), "ok:nil") << code; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  // Resolves the directory but appends the name as given, so a symbolic link in the data directory
  // is addressed itself, not its target.
  std::filesystem::path Data(const std::string& name) const {
    return std::filesystem::weakly_canonical(dir / "data") / name;
  }

  // Members are destroyed in reverse order, so the engine goes before the directory and the log it
  // was built with.
  LogCapture log;
  TempDir dir;
  MapSource& source = InstallMapSource();
  std::unique_ptr<kiln::Engine> engine;
  kiln::Node* host = nullptr;
  Corvid::LuaManager* lua = nullptr;
};

}  // namespace corvid::test
