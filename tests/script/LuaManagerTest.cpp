/*
 * Exercises LuaManager from both sides: C++ calling Lua functions by dotted name, running modules
 * and editing the search path, and scripts calling back through Corvid.LuaManager.Instance. A test
 * builds a host, starts it, defines functions with Run and then calls them through the manager. A
 * missing function gives an empty optional, a script error gives a ScriptError, and after Close
 * the state is gone and the manager refuses to start again. Found functions are cached by name, so
 * the order of redefining and running modules matters.
 */
#include <gtest/gtest.h>

#include "script/LuaLoader.h"
#include "util/Util.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using LuaBind::Value;

TEST(LuaManager, CallFunctionReturnsEveryResult) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  // The nil in the middle must keep its place, so four results are expected and the true after it
  // stays at index 3.
  ASSERT_EQ(host.Run("M = {} function M.f(a, b) return a + b, 'x', nil, true end"), "ok:nil");
  std::vector<Value> args;
  args.emplace_back(2.0);
  args.emplace_back(3.0);
  auto results = host.manager->CallFunction("M.f", args);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 4u);
  EXPECT_EQ((*results)[0].number(), 5);
  EXPECT_EQ((*results)[1].string(), "x");
  EXPECT_TRUE((*results)[2].isNil());
  EXPECT_TRUE((*results)[3].truthy());
  host.Run("function M.g() end");
  auto none = host.manager->CallFunction("M.g", {});
  ASSERT_TRUE(none);  // a function without results is not a miss
  EXPECT_TRUE(none->empty());
}

// By-name calls keep the function they found; running a module (how scripts redefine functions) makes
// the next call look again.
TEST(LuaManager, KeepsTheFunctionFoundUntilAModuleRuns) {
  ScriptHost host;
  host.source.Set("Reload.lua", "Hall = {Who = function() return 'third' end}");
  ASSERT_TRUE(host.Start());
  host.Run("Hall = {} function Hall.Who() return 'first' end");
  EXPECT_EQ(host.manager->CallFunction("Hall.Who", {})->at(0).string(), "first");
  // Run replaces the field without running a module, so the kept function still answers 'first'
  // afterwards.
  host.Run("Hall.Who = function() return 'second' end");
  EXPECT_EQ(host.manager->CallFunction("Hall.Who", {})->at(0).string(), "first");
  (void)host.manager->DoFile("Reload");
  EXPECT_EQ(host.manager->CallFunction("Hall.Who", {})->at(0).string(), "third");
  host.Run("Hall = {Who = function() return 'fourth' end}");
  host.Run("require 'Reload'");
  EXPECT_EQ(host.manager->CallFunction("Hall.Who", {})->at(0).string(), "third");
}

TEST(LuaManager, MissingFunctionIsNothingAndTheMissIsLogged) {
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  host.Run("Hall = {count = 3}");
  // A missing field, a missing table, a value that is not a function, and a path that goes on
  // through a number. "Hall.count" has to come before "Hall.count.deeper", because the log line
  // for the longer path would contain the shorter one too and spoil its count of one.
  for (const char* path : {"Hall.Nothing", "Nobody.Nothing", "Hall.count", "Hall.count.deeper"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(host.manager->CallFunction(path, {}), std::nullopt);
    EXPECT_EQ(log.Count(path), 1u) << log.Dump();
  }
}

TEST(LuaManager, ScriptErrorComesBackAsScriptErrorWithTraceback) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  host.Run("function Fail() error('broken on purpose') end");
  // The error is caught by hand because its message and its traceback are both inspected.
  try {
    (void)host.manager->CallFunction("Fail", {});
    FAIL() << "no error";
  } catch (const Corvid::ScriptError& e) {
    EXPECT_NE(e.message().find("broken on purpose"), std::string::npos) << e.message();
    EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos) << e.traceback();
  }
  // The state is still usable after a failed call.
  EXPECT_EQ(host.Run("return 1 + 1"), "ok:2");
  // The failed call must also leave the Lua stack balanced, or leftovers would pile up with each
  // error.
  EXPECT_EQ(lua_gettop(host.L()), 0);
}

TEST(LuaManager, DoFileRunsModulesAndMissingOnesThrowCannotOpen) {
  ScriptHost host;
  host.source.Set("Extra/Table.lua", "return {name = 'table'}");
  ASSERT_TRUE(host.Start());
  Corvid::LuaManager& m = *host.manager;
  LuaBind::Ref table = m.DoFileLT("Extra/Table");
  ASSERT_TRUE(table.valid());
  try {
    (void)m.DoFile("Extra/Absent");
    FAIL() << "no error";
  } catch (const Corvid::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Extra/Absent"), std::string::npos) << e.what();
  }
}

TEST(LuaManager, CallsAfterCloseReturnNothingAndCallNothing) {
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  host.Run("function Touch() Corvid.Util.Log('touched') end");
  host.manager->CallFunction("Touch");
  // This count of one is the baseline; it must be the same at the end, when none of the calls
  // after Close may have run Touch.
  ASSERT_EQ(log.Count("touched"), 1u);

  host.manager->Close();
  // The manager outlives its state, so code that holds a manager has to expect a null state here.
  EXPECT_EQ(host.manager->state(), nullptr);
  EXPECT_EQ(host.manager->CallFunction("Touch", {}), std::nullopt);
  host.manager->CallFunction("Touch");
  // The forms with arguments go through other overloads, which need the same check for a closed
  // state.
  host.manager->CallFunction("Touch", 1);
  host.manager->CallFunction("Touch", 1, std::string("x"));
  host.manager->LuaGC();
  host.manager->StopAllCoroutineByLua();
  host.manager->AddLuaSearchPath("x");
  // DoFile must hand back a result, so after Close it throws, where the calls above return
  // quietly.
  EXPECT_THROW((void)host.manager->DoFile("Main"), Corvid::ScriptError);
  EXPECT_FALSE(host.manager->InitStart());
  host.manager->Close();
  // Frames after Close must not reach the scripts either.
  host.Frames(2);
  EXPECT_EQ(log.Count("touched"), 1u);
}

TEST(LuaManager, StartingTwicePumpsTheScriptsOnceAFrame) {
  ScriptHost host("ticks = 0 function Main() end");
  ASSERT_TRUE(host.Start());
  host.Run("UpdateBeat:Add(function() ticks = ticks + 1 end)");
  ASSERT_TRUE(host.Start());
  // Clearing first leaves exactly one handler, whatever the second start kept. Three frames then
  // give 3 ticks, while a second pump would give 6.
  host.Run("UpdateBeat:Clear() UpdateBeat:Add(function() ticks = ticks + 1 end)");
  host.Frames(3);
  EXPECT_EQ(host.Run("return ticks"), "ok:3");
}

TEST(LuaManager, SearchPathAddThenRemoveRestoresPackagePath) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  Corvid::LuaState& state = *host.manager->state();
  // An entry that was there before gives the removals something they must leave alone.
  state.AddSearchPath("/already/there");
  const std::string before = state.searchPath();

  host.manager->AddLuaSearchPath("games/poker");
  host.manager->AddLuaSearchPath("games/poker");  // a second add changes nothing
  // "games" is also the start of "games/poker", so taking one out must not damage the other.
  host.manager->AddLuaSearchPath("games");
  const std::string added = state.searchPath();
  // A relative name is placed under the Lua folder of the data path and ends in Lua's "?.lua"
  // pattern.
  EXPECT_NE(added.find(Corvid::Util::DataPath() + "/Lua/games/poker/?.lua;"), std::string::npos) << added;
  EXPECT_EQ(host.Run("return package.path"), "ok:" + added);

  // One removal is enough, since the repeated add did not create a second entry.
  host.manager->RemoveLuaSearchPath("games/poker");
  host.manager->RemoveLuaSearchPath("games");
  EXPECT_EQ(state.searchPath(), before);
  host.manager->RemoveLuaSearchPath("never/added");
  EXPECT_EQ(state.searchPath(), before);
}

// Scripts get every result, in the thread they call from; errors reach them as raised.
TEST(LuaManager, ScriptsCallFunctionsByNameAlsoInsideACoroutine) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.Run("M = {} function M.f(a, b) return a + b, 'x', nil end function M.bad() error({code = 7}) end "
                     "mgr = Corvid.LuaManager.Instance"),
            "ok:nil");
  // select('#') counts the trailing nil, so M.f gives 3 results, while the concatenation keeps
  // just the first, 1 + 2 = 3. A missing function yields zero results, not one nil. In the
  // coroutine x is 5, so a is 7 and b is 'x'. The raised table reaches pcall intact, so its code
  // can be read.
  const std::pair<const char*, const char*> cases[] = {
      {"return select('#', mgr:CallFunction('M.f', 1, 2)) .. ':' .. mgr:CallFunction('M.f', 1, 2)", "ok:3:3"},
      {"return select('#', mgr:CallFunction('M.none', 1))", "ok:0"},
      {"local a, b coroutine.start(function(x) a, b = mgr:CallFunction('M.f', x, 2) end, 5) return a .. b", "ok:7x"},
      {"local ok, e = pcall(mgr.CallFunction, mgr, 'M.bad') return e.code", "ok:7"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(host.Run(code), expected) << code;
}

TEST(LuaManager, InstanceFindsTheManagerOfTheLoadedScenes) {
  ScriptHost host;
  // The lookup works before the scripts start; it needs the component in a loaded scene, not a
  // running state.
  EXPECT_EQ(Corvid::LuaManager::Instance(), host.manager);
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(host.Run("return Corvid.LuaManager.Instance:CallFunction('Main') == nil"), "ok:true");
}

}  // namespace
}  // namespace corvid::test
