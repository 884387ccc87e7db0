#include "assets/AssetLoadManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EncodedAsset.h"
#include "engine/TextAsset.h"
#include "strata/Asset.h"
#include "script/LuaManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/ContentFixture.h"

namespace corvid::test {
namespace {

using Corvid::AssetLoadManager;
using Handle = AssetLoadManager::AssetHandle;
using kiln::AssetType;

// The packed app of ContentFixture, with an image in its packaged config bundle.
class AssetLoadManagerTest : public ContentFixture {
 protected:
  void SetUp() override {
    WriteFile(dir / "project/Assets/Config/icon.png", "\x89PNG\r\n\x1a\nicon");
    Open();
  }
  // The versioning package's own count for the path; -1 when it holds no such asset.
  static int Count(const std::string& path) {
    auto it = Strata::Asset::Cache().find(path);
    return it == Strata::Asset::Cache().end() ? -1 : it->second->refer.count;
  }
  AssetLoadManager& loads = AssetLoadManager::Instance();
};

// A synchronous load hands out the handle with one reference, and only for what loaded as the kind asked
// for; the getters give the object only as its own kind.
TEST_F(AssetLoadManagerTest, SynchronousLoadsHandOutTheHandle) {
  const Handle text = loads.LoadText("Assets/Config/config.xml");
  ASSERT_NE(text, nullptr) << log.Dump();
  ASSERT_NE(AssetLoadManager::GetText(text), nullptr);
  EXPECT_EQ(AssetLoadManager::GetText(text)->bytes(), "<config/>");
  EXPECT_EQ(AssetLoadManager::GetTexture(text), nullptr);
  EXPECT_EQ(loads.LoadText("Assets/Config/config.xml"), text);
  EXPECT_EQ(Count("Assets/Config/config.xml"), 2);

  const Handle icon = loads.LoadTexture("Assets/Config/icon.png");
  ASSERT_NE(icon, nullptr) << log.Dump();
  ASSERT_NE(AssetLoadManager::GetTexture(icon), nullptr);
  EXPECT_EQ(AssetLoadManager::GetTexture(icon)->bytes(), "\x89PNG\r\n\x1a\nicon");
  EXPECT_EQ(AssetLoadManager::GetSprite(icon), nullptr) << "loaded as a texture";
  EXPECT_EQ(AssetLoadManager::GetText(icon), nullptr);
  EXPECT_EQ(AssetLoadManager::GetPrefab(nullptr), nullptr);
  EXPECT_FALSE(log.Contains("资源没找到")) << log.Dump();

  text->Release();
  text->Release();
  RunFrames(2);
  EXPECT_EQ(Count("Assets/Config/config.xml"), -1) << "released by its holders, it is unloaded";
}

// An unknown path, or a known one of another kind, yields nothing after "资源没找到"; a failed load's
// reference goes back by itself, exactly once.
TEST_F(AssetLoadManagerTest, SynchronousLoadsOfWhatIsNotThereYieldNothing) {
  EXPECT_EQ(loads.LoadText("Assets/Config/missing.txt"), nullptr);
  EXPECT_TRUE(log.Contains("FileNotFoundException Assets/Config/missing.txt")) << log.Dump();
  EXPECT_EQ(Count("Assets/Config/missing.txt"), -1);
  EXPECT_EQ(loads.LoadTexture("Assets/Config/rules.json"), nullptr);
  EXPECT_EQ(log.Count(kiln::LogLevel::Info, "资源没找到"), 2u) << log.Dump();
  RunFrames(2);
  EXPECT_EQ(Count("Assets/Config/rules.json"), -1) << "the failed asset was given back and unloaded";
  EXPECT_FALSE(log.Contains("Release Asset")) << "no reference is given back twice: " << log.Dump();
}

// f gets the handle in a later frame, only for a load that succeeded; a load that cannot start logs why.
TEST_F(AssetLoadManagerTest, AsynchronousLoadsCallBackWithTheHandle) {
  std::vector<std::string> calls;
  auto record = [&](const std::string& label) {
    return [&calls, label](const Handle& asset) {
      const kiln::TextAsset* text = AssetLoadManager::GetText(asset);
      calls.push_back(label + ":" + (text ? text->bytes() : "?"));
    };
  };
  loads.LoadAsyncText("Assets/Config/rules.json", record("rules"));
  loads.LoadAsyncText("Assets/Config/missing.txt", record("missing"));
  loads.LoadAsyncTexture("Assets/Config/config.xml", record("wrong kind"));
  loads.LoadAsyncText("Assets/Config/rules.json", nullptr);
  loads.LoadAsyncText("", record("empty"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "资源没找到...：path")) << log.Dump();
  EXPECT_TRUE(calls.empty()) << "not before the load completes";

  ASSERT_TRUE(RunUntil([&] { return !calls.empty() && Strata::Loadable::Loading().empty(); })) << log.Dump();
  RunFrames(2);
  EXPECT_EQ(calls, std::vector<std::string>{R"(rules:{"rules": 1})"});
  EXPECT_EQ(Count("Assets/Config/rules.json"), 2) << "one reference a load, also without f";
  EXPECT_EQ(Count("Assets/Config/config.xml"), -1) << "the failed load gave its reference back";
}

// The plain facade from scripts: its singleton base, the loads, the getters and the callbacks.
TEST_F(AssetLoadManagerTest, ScriptsLoadThroughTheFacade) {
  MapSource& source = InstallMapSource();
  source.Set(ScriptAsset("Main.lua"), "function Main() end");
  source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
  auto* manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
  ASSERT_TRUE(manager->InitStart()) << log.Dump();
  auto run = [&](std::string_view code) { return Eval(manager->state()->L(), code); };
  ASSERT_EQ(run(R"(
    m = Corvid.AssetLoadManager.Instance
    h = m:LoadText('Assets/Config/config.xml')
    m:LoadAsyncText('Assets/Config/rules.json', function(a) got = m:GetText(a).text end))"),
            "ok:nil");
  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"return m:GetText(h).text", "ok:<config/>"},
      {"return m:GetTexture(h) == nil", "ok:true"},
      {"return h.status == m:LoadText('Assets/Config/config.xml').status", "ok:true"},
      {"return m:LoadTexture('Assets/Config/icon.png') ~= nil", "ok:true"},
      {"return m:LoadPrefab('Assets/Config/none.prefab') == nil", "ok:true"},
      {"return Corvid.AssetLoadManager.New() ~= m", "ok:true"},
      // The versioning package keeps one asset a path: the texture, which is no material.
      {"return m:GetMaterial(m:LoadMaterial('Assets/Config/icon.png')) == nil", "ok:true"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code), c.result) << c.code;
  EXPECT_EQ(Count("Assets/Config/config.xml"), 2);
  ASSERT_TRUE(RunUntil([&] { return run("return got") != "ok:nil"; })) << log.Dump();
  EXPECT_EQ(run("return got"), R"(ok:{"rules": 1})");

  // The base's statics, reached through the class.
  EXPECT_EQ(run("Corvid.AssetLoadManager.SetNull() return Corvid.AssetLoadManager.Instance ~= m"), "ok:true");
  EXPECT_NE(&AssetLoadManager::Instance(), &loads);
}

}  // namespace
}  // namespace corvid::test
