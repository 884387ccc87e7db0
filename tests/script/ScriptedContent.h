#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/Node.h"
#include "script/LuaManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/ContentFixture.h"

namespace corvid::test {

// A packed app (ContentFixture) whose scripts run: StartScripts, after Open, puts a started script manager
// with an empty Main on a "GameManager" node.
class ScriptedContent : public ContentFixture {
 protected:
  void StartScripts() {
    MapSource& source = InstallMapSource();
    source.Set(ScriptAsset("Main.lua"), "function Main() end");
    source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    ASSERT_TRUE(manager->InitStart()) << log.Dump();
  }
  std::string Run(std::string_view code) { return Eval(manager->state()->L(), code); }

  Corvid::LuaManager* manager = nullptr;
};

}  // namespace corvid::test
