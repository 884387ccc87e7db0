#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/AppFacade.h"
#include "assets/PanelManager.h"
#include "base/ManagerName.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "script/LuaManager.h"
#include "strata/Asset.h"
#include "strata/InitializeVersions.h"
#include "strata/Versions.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/pack/Pack.h"

namespace corvid::test {

// A packed app whose manifest holds two panels and a few assets, in use, with a started script manager and a
// panel manager on the host node, and the two layer parents:
//   panels  PanelA (Title, Bottom/Ok and Bottom/Cancel: buttons 100x40 at (0, -100) and (200, -100) from the
//           panel's centre), PanelB (Body), Broken (a template that is not JSON)
//   art     Icons/coin.png, Skill/fire.png, UIShader/glow.png, Combat/hit.png
// Short names are the assets' file names without extension ("PanelA", "coin").
class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProject();
    Strata::Versions::customLoadPath = [](const std::string& path) {
      return std::filesystem::path(path).stem().string();
    };
    source.Set(ScriptAsset("Main.lua"), "function Main() end");
    source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
    Corvid::RegisterShell();
    auto options = VirtualClock(10, dir / "app");
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    auto initialize = Strata::Versions::InitializeAsync();
    ASSERT_TRUE(WaitFor([&] {
      engine->RunFrame();
      return initialize->isDone();
    })) << log.Dump();
    ASSERT_EQ(initialize->error, "");

    guiOne = kiln::Node::Create("GuiOne");
    guiOne->SetTag("GuiOne");
    guiTwo = kiln::Node::Create("GuiTwo");
    guiTwo->SetTag("GuiTwo");
    host = kiln::Node::Create("GameManager");
    lua = host->AddComponent<Corvid::LuaManager>();
    ASSERT_TRUE(lua->InitStart()) << log.Dump();
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, lua);
    panels = host->AddComponent<Corvid::PanelManager>();
  }

  std::string Run(std::string_view code) const { return Eval(lua->state()->L(), code); }
  void Lua(std::string_view code) const { ASSERT_EQ(Run(code), "ok:nil") << code; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  // Frames until the condition holds, at most 50: loads take a few frames on the bundle worker.
  template <class F>
  void FramesUntil(F condition) {
    for (int i = 0; i < 50 && !condition(); ++i) engine->RunFrame();
  }
  // The versioning package's own count of references on the asset (0 once it is unloaded).
  static int References(const std::string& assetPath) {
    auto it = Strata::Asset::Cache().find(assetPath);
    return it == Strata::Asset::Cache().end() ? 0 : it->second->refer.count;
  }
  static std::string Ui(std::string_view name) { return "Assets/AssetBundle/UI/" + std::string(name) + ".prefab"; }
  static std::string Art(std::string_view path) { return "Assets/AssetBundle/" + std::string(path); }

  LogCapture log;
  TempDir dir;
  MapSource& source = InstallMapSource();
  std::unique_ptr<kiln::Engine> engine;
  kiln::Node* guiOne = nullptr;
  kiln::Node* guiTwo = nullptr;
  kiln::Node* host = nullptr;
  Corvid::LuaManager* lua = nullptr;
  Corvid::PanelManager* panels = nullptr;

 private:
  void WriteProject() const {
    const auto project = dir / "project/Assets/AssetBundle";
    WriteFile(project / "UI/PanelA.prefab", R"({"name": "PanelA", "children": [
      {"name": "Title", "components": [{"type": "kiln.ui.Label", "fields": {"text": "A"}}]},
      {"name": "Bottom", "position": [0, -100, 0], "children": [
        {"name": "Ok", "components": [{"type": "kiln.ui.Button", "fields": {"width": 100, "height": 40}}]},
        {"name": "Cancel", "position": [200, 0, 0],
         "components": [{"type": "kiln.ui.Button", "fields": {"width": 100, "height": 40}}]}]}]})");
    WriteFile(project / "UI/PanelB.prefab", R"({"name": "PanelB", "children": [{"name": "Body"}]})");
    WriteFile(project / "UI/Broken.prefab", "{not json");
    for (const char* art : {"Icons/coin.png", "Skill/fire.png", "UIShader/glow.png", "Combat/hit.png"})
      WriteFile(project / art, "\x89PNG\r\n\x1a\n" + std::string(art));
    WriteFile(dir / "groups.json", R"({"version": "1.0.0", "manifests": [
      {"name": "hall", "version": 1, "packaged": true, "bundles": [
        {"name": "panels", "assets": ["Assets/AssetBundle/UI/**"]},
        {"name": "art", "assets": ["Assets/AssetBundle/Icons/**", "Assets/AssetBundle/Skill/**",
                                   "Assets/AssetBundle/UIShader/**", "Assets/AssetBundle/Combat/**"]}]}]})");
    const std::string packed =
        Corvid::Pack::PackContent({.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "out"});
    ASSERT_EQ(packed, "");
    std::filesystem::copy(dir / "out/app", dir / "app", std::filesystem::copy_options::recursive);
    WriteFile(dir / "app/app.json",
              R"({"name": "p", "version": "1.0.0", "versionCode": 1, "platform": "Android", "scenes": ["Main"]})");
    WriteFile(dir / "app/Scenes/Main.kiln", R"({"name": "Main", "nodes": [{"name": "MainRoot"}]})");
  }
};

}  // namespace corvid::test
