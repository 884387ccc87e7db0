// The cost of a by-name script call against the same call through a cached reference and a bare pcall.
#include <lua.hpp>

#include <vector>

#include "app/ShellRegistration.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "script/LuaManager.h"
#include "script/lua/Traceback.h"

namespace {

struct Fixture {
  kiln::Engine engine{kiln::EngineOptions{.clock = kiln::ClockKind::Virtual}};
  Corvid::LuaManager* manager = nullptr;
  lua_State* L = nullptr;
  int function = LUA_NOREF;
  int traceback = LUA_NOREF;

  Fixture() {
    kiln::LogOutput::Instance().SetConsoleEnabled(false);
    Corvid::RegisterShell();
    manager = kiln::Node::Create("GameManager")->AddComponent<Corvid::LuaManager>();
    L = manager->state()->L();
    luaL_dostring(L, "HallManager = { calls = 0 }\nfunction HallManager.OnInitOK() HallManager.calls = HallManager.calls + 1 end");
    lua_getglobal(L, "HallManager");
    lua_getfield(L, -1, "OnInitOK");
    function = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    lua_pushcfunction(L, LuaBind::Traceback);
    traceback = luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

Fixture& F() {
  static Fixture fixture;
  return fixture;
}

void BM_CallFunctionByName(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) f.manager->CallFunction("HallManager.OnInitOK");
}

void BM_CachedRefWithTraceback(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.traceback);
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.function);
    if (lua_pcall(f.L, 0, 0, -2) != 0) lua_pop(f.L, 1);
    lua_pop(f.L, 1);
  }
}

void BM_BarePcall(benchmark::State& state) {
  auto& f = F();
  for (auto _ : state) {
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.function);
    if (lua_pcall(f.L, 0, 0, 0) != 0) lua_pop(f.L, 1);
  }
}

// What a call costs when the dotted path is split and its strings pushed on every call.
void BM_UncachedPathLookup(benchmark::State& state) {
  auto& f = F();
  const std::string path = "HallManager.OnInitOK";
  for (auto _ : state) {
    lua_pushcfunction(f.L, LuaBind::Traceback);
    const size_t dot = path.find('.');
    lua_getglobal(f.L, path.substr(0, dot).c_str());
    lua_getfield(f.L, -1, path.substr(dot + 1).c_str());
    lua_remove(f.L, -2);
    if (lua_pcall(f.L, 0, 0, -2) != 0) lua_pop(f.L, 1);
    lua_pop(f.L, 1);
  }
}

BENCHMARK(BM_CallFunctionByName);
BENCHMARK(BM_CachedRefWithTraceback);
BENCHMARK(BM_BarePcall);
BENCHMARK(BM_UncachedPathLookup);

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the four interleaved: calls of a few nanoseconds drift with the machine by more than the
  // differences between them.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  RatioReporter reporter;
  reporter.RunAll(static_cast<int>(args.size()), args.data());
  reporter.PrintRatios("BM_BarePcall", {{"BM_CallFunctionByName", 1.3}});
  reporter.PrintRatios("BM_CachedRefWithTraceback", {{"BM_CallFunctionByName", 1.3}});
  benchmark::Shutdown();
  return 0;
}
