#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <thread>
#include <functional>

#include "tests/luabind/Fixture.h"

namespace luabind_test {
namespace {

using LuaBind::Function;
using LuaBind::Ref;

class HandleTest : public LuaTest {};

TEST_F(HandleTest, RefIsReleasedExactlyOnce) {
  lua_pushstring(L, "held");
  Ref a = Ref::Pop(L);
  const int id = a.id();
  {
    Ref b = std::move(a);  // a no longer owns it
    EXPECT_FALSE(a.valid());
    Ref c = b.Copy();
    EXPECT_NE(c.id(), id);
    b.Release();
    b.Release();
  }
  a.Release();
  // A slot freed twice would be handed out twice by the registry's free list.
  lua_pushboolean(L, 1);
  int first = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushboolean(L, 1);
  int second = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushboolean(L, 1);
  int third = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(first != second && second != third && first != third);
  EXPECT_TRUE(first == id || second == id || third == id);
}

TEST_F(HandleTest, HandlesOutlivingTheStateDoNothing) {
  auto state = std::make_unique<LuaBind::State>();
  LuaBind::DoString(*state, "function f() return 1 end").ok();
  Function fn = LuaBind::Resolve(*state, "f");
  ASSERT_TRUE(fn.valid());
  lua_getfield(*state, LUA_GLOBALSINDEX, "f");
  auto callback = LuaBind::Stack<std::function<int()>>::check(*state, -1);
  lua_newtable(*state);
  LuaBind::Table table(Ref::Pop(*state));
  EXPECT_EQ(callback(), 1);
  state.reset();
  EXPECT_FALSE(fn.valid());
  LuaBind::CallResult r = fn.Call();
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(callback(), 0);
  EXPECT_EQ(table.Get<int>("x"), std::nullopt);
  table.Set("x", 1);  // no effect, no crash
}

TEST_F(HandleTest, CallErrorsCarryTheTraceback) {
  Run(R"(
    local function inner(x) error("bad seat " .. x) end
    function outer(x) inner(x) end
  )");
  Function fn = LuaBind::Resolve(L, "outer");
  LuaBind::CallResult r = fn.Call(5);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("bad seat 5"), std::string::npos);
  EXPECT_NE(r.error().find("stack traceback"), std::string::npos);
  EXPECT_NE(r.error().find("inner"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("stack traceback:\n\t[C]: in function 'error'"), std::string::npos) << r.error();
  EXPECT_EQ(lua_gettop(L), 0);
  // A non-string error object is described, not lost.
  Run("function throwsTable() error({}) end");
  LuaBind::CallResult t = LuaBind::Call(L, "throwsTable");
  EXPECT_NE(t.error().find("error object is a table value"), std::string::npos);
  LuaBind::CallResult syntax = LuaBind::DoString(L, "x = = 1", "=broken");
  EXPECT_FALSE(syntax.ok());
  EXPECT_NE(syntax.error().find("broken"), std::string::npos);
}

// A stack overflow leaves the handler no room for a whole traceback: it still says where and what.
TEST_F(HandleTest, EndlessRecursionNamesItsPlace) {
  LuaBind::CallResult r = LuaBind::DoString(L, "local function f(n)\n  return 1 + f(n + 1)\nend\nf(1)", "=deep");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("error in error handling"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("deep:2: stack overflow"), std::string::npos) << r.error();
  EXPECT_EQ(lua_gettop(L), 0);
  // The state stays usable.
  EXPECT_TRUE(LuaBind::DoString(L, "x = 1").ok());
}

TEST_F(HandleTest, CallReturnsEveryResult) {
  Run("function many(a, s) return a + 1, s .. '!', nil, {k = 'v'} end");
  LuaBind::CallResult r = LuaBind::Call(L, "many", 1, std::string("hi"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].number(), 2);
  EXPECT_EQ(r[1].string(), "hi!");
  EXPECT_TRUE(r[2].isNil());
  LuaBind::Table t(r[3].ref().Copy());
  EXPECT_EQ(t.Get<std::string>("k"), "v");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, TableReadsWritesAndIterates) {
  LuaBind::Table t = LuaBind::Table::New(L);
  t.Set("name", std::string("hall"));
  t.Set(1, 10);
  t.Set(2, 20);
  EXPECT_EQ(t.Get<std::string>("name"), "hall");
  EXPECT_EQ(t.Get<int>("name"), std::nullopt);  // wrong type reads as missing
  EXPECT_EQ(t.Length(), 2u);
  double sum = 0;
  int entries = 0;
  t.ForEach([&](const LuaBind::Value& k, const LuaBind::Value& v) {
    ++entries;
    if (k.isNumber()) sum += v.number();
  });
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(sum, 30);
  LuaBind::PushValue(L, t);
  SetGlobal("t");
  EXPECT_EQ(Eval("t[2] + #t").number(), 22);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, CallbackErrorsGoToTheErrorHandler) {
  std::vector<std::string> errors;
  LuaBind::SetErrorHandler(L, [&errors](const std::string& e) { errors.push_back(e); });
  Run("function boom() error('callback failed') end");
  lua_getfield(L, LUA_GLOBALSINDEX, "boom");
  auto fn = LuaBind::Stack<std::function<int()>>::check(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(fn(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("callback failed"), std::string::npos);
  EXPECT_NE(errors[0].find("stack traceback"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, CallbackStopsWhenItsOwnerIsDestroyed) {
  LuaBind::Class<Widget>(L, "Widget").Event("OnClick", &Widget::onClick);
  auto widget = std::make_unique<Widget>();
  LuaBind::PushValue(L, *widget);
  SetGlobal("w");
  Run("hits = 0; w.OnClick = function() hits = hits + 1 end");
  std::function<void(int)> kept = widget->onClick;
  kept(0);
  widget.reset();
  kept(0);
  EXPECT_EQ(Eval("hits").number(), 1);
}

}  // namespace
}  // namespace luabind_test

namespace luabind_test {
namespace {

template <class Sig>
std::function<Sig> GlobalCallback(lua_State* L, const char* name) {
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  std::function<Sig> fn = LuaBind::Stack<std::function<Sig>>::check(L, -1);
  lua_pop(L, 1);
  return fn;
}

// Host code reads script values outside any protected call, where a raised error would unwind the
// host or abort; a value of the right type that does not convert reads as missing instead.
TEST_F(HandleTest, HostReadsRefuseValuesThatDoNotConvert) {
  LuaBind::Class<Widget>(L, "Widget");
  LuaBind::Class<Buffer>(L, "Buffer");
  Buffer borrowed(1);
  PublishGoneAndBorrowed(borrowed);
  Run("t = {big = 2^40, neg = -1, nan = 0/0, list = {1, 2^40}, gone = gone, borrowed = borrowed}");
  LuaBind::Table t(LuaBind::Lookup(L, "t"));
  EXPECT_EQ(t.Get<int>("big"), std::nullopt);
  EXPECT_EQ(t.Get<uint32_t>("neg"), std::nullopt);
  EXPECT_EQ(t.Get<int64_t>("nan"), std::nullopt);
  EXPECT_EQ(t.Get<std::vector<int>>("list"), std::nullopt);
  EXPECT_EQ(t.Get<Widget*>("gone"), std::nullopt);
  EXPECT_EQ(t.Get<std::shared_ptr<Buffer>>("borrowed"), std::nullopt);
  EXPECT_EQ(t.Get<int64_t>("big"), int64_t{1} << 40);

  // The same for the result of a script function called as a std::function.
  Run("function big() return 2^40 end; function dead() return gone end; function lent() return borrowed end");
  EXPECT_EQ(GlobalCallback<int()>(L, "big")(), 0);
  EXPECT_EQ(GlobalCallback<Widget*()>(L, "dead")(), nullptr);
  EXPECT_EQ(GlobalCallback<std::shared_ptr<Buffer>()>(L, "lent")(), nullptr);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HandleTest, TableSetIgnoresKeysATableCannotHold) {
  LuaBind::Table t = LuaBind::Table::New(L);
  t.Set(std::nan(""), 1);
  t.Set(LuaBind::Value(), 2);
  t.Set(static_cast<const char*>(nullptr), 3);
  t.Set("kept", 4);
  int entries = 0;
  t.ForEach([&entries](const LuaBind::Value&, const LuaBind::Value&) { ++entries; });
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace luabind_test

namespace luabind_test {
namespace {

// Handles used on another thread never touch the state there: calls and releases wait on the host's
// frame queue for the state's own thread.
TEST_F(HandleTest, OtherThreadsHandCallsAndReleasesToTheFrameQueue) {
  auto queue = std::make_shared<kiln::PostQueue>();
  LuaBind::Token(L)->frameQueue = queue;
  Run("seen = {} function onEvent(n) seen[#seen + 1] = n end");
  lua_getglobal(L, "onEvent");
  std::function<void(int)> callback = LuaBind::ScriptCallback<void(int)>(Function::FromStack(L, -1));
  lua_pop(L, 1);
  std::thread([&] {
    callback(7);
    callback = nullptr;  // the last copy goes on this thread
  }).join();
  Run("assert(#seen == 0, 'called on the other thread')");
  for (auto& work : queue->Take()) work();
  Run("assert(#seen == 1 and seen[1] == 7, 'not called on the frame thread')");

  // A handle whose last owner is another thread: its function stays referenced until the frame thread
  // releases it.
  Run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = function() end");
  Run("held = weak[1]");
  lua_getglobal(L, "held");
  auto dropped = std::make_unique<Function>(Function::FromStack(L, -1));
  lua_pop(L, 1);
  Run("held = nil");
  std::thread([&] { dropped.reset(); }).join();
  Run("collectgarbage() assert(weak[1] ~= nil, 'released on the other thread')");
  for (auto& work : queue->Take()) work();
  Run("collectgarbage() assert(weak[1] == nil, 'never released')");
}

}  // namespace
}  // namespace luabind_test
