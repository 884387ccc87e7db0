#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "script/LuaManager.h"
#include "script/TextAssetSource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

// Shared by the shell's unit suites (app, script, services).
namespace corvid::test {

// Text assets held in memory; remembers which paths were asked for.
class MapSource : public Corvid::TextAssetSource {
 public:
  std::optional<std::string> LoadText(std::string_view assetPath) override {
    std::lock_guard lock(m_mutex);
    m_asked.emplace_back(assetPath);
    auto it = m_assets.find(std::string(assetPath));
    if (it == m_assets.end()) return std::nullopt;
    return it->second;
  }
  void Set(std::string path, std::string text) {
    std::lock_guard lock(m_mutex);
    m_assets[std::move(path)] = std::move(text);
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(m_mutex);
    return m_asked;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string> m_assets;
  std::vector<std::string> m_asked;
};

// Installs a MapSource as the current text asset source and returns it.
inline MapSource& InstallMapSource() {
  auto source = std::make_unique<MapSource>();
  MapSource& ref = *source;
  Corvid::TextAssetSource::SetCurrent(std::move(source));
  return ref;
}

inline std::string ScriptAsset(std::string_view path) {
  return "Assets/AssetBundle/lua/lua_64/" + std::string(path) + ".txt";
}


// Runs a chunk in the state; returns "ok:<tostring of the first result>" or "error:<message>".
inline std::string Eval(lua_State* L, std::string_view code) {
  const int top = lua_gettop(L);
  std::string out;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    out = std::string("error:") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    out = std::string("ok:") + lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return out;
}

// An engine with a host node that carries a started script manager: the entry script defines Main, and
// the test's own code runs through Eval.
class ScriptHost {
 public:
  explicit ScriptHost(std::string mainScript = "function Main() end", int fps = 4)
      : source(InstallMapSource()), engine(VirtualClock(fps)) {
    source.Set(ScriptAsset("Main.lua"), std::move(mainScript));
    source.Set("Assets/AssetBundle/lua/luapath.txt", R"(["Main.lua"])");
    Corvid::RegisterShell();  // the host classes the scripts see come with the registration
    host = kiln::Node::Create("GameManager");
    manager = host->AddComponent<Corvid::LuaManager>();
  }
  bool Start() { return manager->InitStart(); }
  lua_State* L() const { return manager->state()->L(); }
  std::string Run(std::string_view code) const { return Eval(L(), code); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }

  MapSource& source;
  kiln::Engine engine;
  kiln::Node* host = nullptr;
  Corvid::LuaManager* manager = nullptr;
};

// A started script host whose scripts record "label@frame" marks with mark(label).
class TracedScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.Run("trace = {} function mark(s) trace[#trace + 1] = s .. '@' .. kiln.Time.frameCount end"), "ok:nil");
  }
  std::string Trace() { return host.Run("return table.concat(trace, ' ')").substr(3); }
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }

  LogCapture log;
  ScriptHost host;
};

}  // namespace corvid::test
