/*
 * Tests the conversions between C++ values and Lua stack slots: push, the strict type test is, and
 * the converting check. Values go through a script function and back to show that nothing is lost,
 * while the error tests bind empty functions to Takes and compare the messages that bad arguments
 * raise. Tracked counts its own conversions in a static counter, which tells whether one argument
 * had already been converted when another was refused. The last test does the same round trip for
 * functions, in both directions.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/luabind/Fixture.h"

namespace luabind_test {
// An argument type whose conversions are counted, to see whether one ran before an argument error.
struct Tracked {
  static inline int conversions = 0;
};
}  // namespace luabind_test

// Accepts whatever is on the stack and never raises, so in a call that takes a Tracked and a
// second argument, only the second can cause the error.
template <>
struct LuaBind::Stack<luabind_test::Tracked> {
  static void push(lua_State* L, const luabind_test::Tracked&) { lua_pushnil(L); }
  static luabind_test::Tracked check(lua_State*, int) {
    ++luabind_test::Tracked::conversions;
    return {};
  }
  static bool is(lua_State*, int) { return true; }
  static const char* Name(lua_State*) { return "tracked"; }
};

namespace luabind_test {
namespace {

using LuaBind::Stack;

enum class Suit : uint8_t { Clubs = 1, Spades = 4 };

class StackTest : public LuaTest {
 protected:
  // Pushes v, hands it through a script function and checks it back.
  template <class T>
  T ThroughScript(const T& v) {
    Run("function identity(x) return x end");
    lua_getfield(L, LUA_GLOBALSINDEX, "identity");
    LuaBind::PushValue<const T&>(L, v);
    lua_call(L, 1, 1);
    // check may coerce a value of another type, so the strict test comes first to show that the
    // right Lua type came back.
    EXPECT_TRUE(Stack<T>::is(L, -1));
    // The C++ value is taken before the pop, because once off the stack the Lua value may be
    // collected.
    T out = Stack<T>::check(L, -1);
    lua_pop(L, 1);
    return out;
  }
};

TEST_F(StackTest, ValuesSurviveTheRoundTrip) {
  EXPECT_EQ(ThroughScript(true), true);
  EXPECT_EQ(ThroughScript(-17), -17);
  // Lua numbers here are doubles, which hold integers exactly up to 2^53, so -(2^52) comes back
  // unchanged.
  EXPECT_EQ(ThroughScript<int64_t>(-(int64_t{1} << 52)), -(int64_t{1} << 52));
  EXPECT_EQ(ThroughScript<uint8_t>(255), 255);
  EXPECT_DOUBLE_EQ(ThroughScript(0.1), 0.1);
  // The explicit length 3 keeps the zero byte; built from the literal alone, the string would end
  // after 'a'.
  EXPECT_EQ(ThroughScript(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(ThroughScript(Suit::Spades), Suit::Spades);
  EXPECT_EQ(ThroughScript(std::vector<std::string>{"x", "y", "z"}), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(ThroughScript(std::vector<int>{}), std::vector<int>{});
  EXPECT_EQ(ThroughScript(std::map<std::string, int>{{"a", 1}, {"b", 2}}), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(ThroughScript(std::unordered_map<std::string, bool>{{"on", true}}),
            (std::unordered_map<std::string, bool>{{"on", true}}));
  // An empty optional has to come back empty, not as zero or as an error.
  EXPECT_EQ(ThroughScript(std::optional<int>()), std::nullopt);
  EXPECT_EQ(ThroughScript(std::optional<int>(3)), 3);
  EXPECT_EQ(ThroughScript(std::vector<std::vector<int>>{{1}, {2, 3}}), (std::vector<std::vector<int>>{{1}, {2, 3}}));
}

TEST_F(StackTest, ArraysAreOneBasedScriptTables) {
  LuaBind::PushValue(L, std::vector<std::string>{"a", "b"});
  SetGlobal("t");
  // Element 0 of the vector lands at t[1], so the length operator and the usual Lua loops work on
  // the table.
  EXPECT_TRUE(Eval("#t == 2 and t[1] == 'a' and t[2] == 'b' and t[0] == nil").truthy());
  LuaBind::PushValue(L, std::map<std::string, double>{{"x", 1.5}});
  SetGlobal("m");
  EXPECT_EQ(Eval("m.x").number(), 1.5);
  LuaBind::PushValue(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(StackTest, ChecksConvertTheOrdinaryWay) {
  lua_pushstring(L, "12");
  EXPECT_FALSE(Stack<int>::is(L, -1));  // strict for choosing overloads
  // The same string that is refuses is converted here, as Lua itself would coerce it to a number.
  EXPECT_EQ(Stack<int>::check(L, -1), 12);
  lua_pushnumber(L, 3);
  EXPECT_EQ(Stack<std::string>::check(L, -1), "3");
  lua_pushnil(L);
  EXPECT_FALSE(Stack<bool>::check(L, -1));
  // The three pushed values stayed in place, with index -1 meaning the newest each time, and are
  // dropped together here.
  lua_settop(L, 0);
}

// An empty type that only gives the static functions below a script class to live in.
struct Takes {};

TEST_F(StackTest, BadArgumentsRaiseTheOrdinaryError) {
  LuaBind::Class<Widget>(L, "Widget");
  LuaBind::Class<Takes>(L, "Takes")
      .Static("Int", [](int) {})
      .Static("Byte", [](uint8_t) {})
      .Static("Str", [](const std::string&) {})
      .Static("Vec", [](const std::vector<int>&) {})
      .Static("Map", [](const std::map<std::string, int>&) {})
      .Static("Obj", [](Widget&) {})
      .Static("Ptr", [](Widget*) {});
  // The rows cover a wrong Lua type, a number the C++ type cannot hold (2^40 for int, -1 for
  // uint8_t, NaN for either), and a bad element inside a table, where the message says which one.
  // In the last row Takes is the class table itself, which is not an object.
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"Takes.Int('x')", "bad argument #1 to 'Int' (number expected, got string)"},
      {"Takes.Int()", "bad argument #1 to 'Int' (number expected, got no value)"},
      {"Takes.Int(2^40)", "bad argument #1 to 'Int' (number out of range)"},
      {"Takes.Byte(-1)", "bad argument #1 to 'Byte' (number out of range)"},
      {"Takes.Int(0/0)", "number out of range"},
      {"Takes.Str({})", "bad argument #1 to 'Str' (string expected, got table)"},
      {"Takes.Vec(1)", "bad argument #1 to 'Vec' (table expected, got number)"},
      {"Takes.Vec({1, 'a'})", "bad argument #1 to 'Vec' (element [2]: number expected, got string)"},
      {"Takes.Map({a = 1, b = true})", "bad argument #1 to 'Map' (value: number expected, got boolean)"},
      {"Takes.Map({[1] = 1})", "bad argument #1 to 'Map' (key: string expected, got number)"},
      {"Takes.Obj(nil)", "bad argument #1 to 'Obj' (Widget expected, got nil)"},
      {"Takes.Ptr(5)", "bad argument #1 to 'Ptr' (Widget expected, got number)"},
      {"Takes.Ptr(Takes)", "bad argument #1 to 'Ptr' (Widget expected, got table)"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.call).find(c.error), std::string::npos) << c.call << "\n" << ErrorOf(c.call);
  // A reference parameter refuses nil, as the Obj row shows, while a pointer parameter accepts it.
  Run("Takes.Ptr(nil)");  // nil is a null pointer
}

// A value of the right Lua type can still be refused (out of range, destroyed, borrowed); that error
// must come while no argument has been converted, so it never skips a C++ destructor.
TEST_F(StackTest, RefusedArgumentsRaiseBeforeAnyConversion) {
  LuaBind::Class<Widget>(L, "Widget");
  LuaBind::Class<Buffer>(L, "Buffer");
  // Tracked stands before the parameter that gets refused. Code that checked and converted one
  // argument at a time would have counted 1 by the time it reached the bad second argument.
  LuaBind::Class<Takes>(L, "Takes")
      .Static("Int", [](Tracked, int) {})
      .Static("Ptr", [](Tracked, Widget*) {})
      .Static("Owned", [](Tracked, std::shared_ptr<Buffer>) {})
      .Static("Vec", [](Tracked, const std::vector<int>&) {})
      .Static("Nested", [](Tracked, const std::vector<std::vector<uint8_t>>&) {})
      .Static("Map", [](Tracked, const std::map<std::string, int>&) {})
      .Static("Opt", [](Tracked, std::optional<uint8_t>) {})
      .Static("Widgets", [](Tracked, const std::vector<Widget*>&) {});
  Buffer borrowed(1);
  // The scripts below use the globals gone, a destroyed Widget, and borrowed, a Buffer that
  // belongs to the host and not to Lua.
  PublishGoneAndBorrowed(borrowed);
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"Takes.Int(0, 2^40)", "bad argument #2 to 'Int' (number out of range)"},
      {"Takes.Int(0, 1/0)", "number out of range"},
      {"Takes.Ptr(0, gone)", "attempt to use a destroyed Widget"},
      {"Takes.Owned(0, borrowed)", "object owned by scripts expected, got Buffer"},
      {"Takes.Vec(0, {1, 2^40})", "bad argument #2 to 'Vec' (element [2]: number out of range)"},
      {"Takes.Nested(0, {{1}, {2, -1}})", "(element [2]: number out of range)"},
      {"Takes.Map(0, {a = 1, b = 2^31})", "(value: number out of range)"},
      {"Takes.Opt(0, 256)", "bad argument #2 to 'Opt' (number out of range)"},
      {"Takes.Widgets(0, {gone})", "(element [1]: destroyed object)"},
  };
  // The limits are tested right at the edge: 2^31 is one more than the largest int, and 256 one
  // more than the largest uint8_t.
  for (const Case& c : cases) {
    // Reset for each row, so that one failing case does not make the following ones fail too.
    Tracked::conversions = 0;
    std::string error = ErrorOf(c.call);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.call << "\n" << error;
    EXPECT_EQ(Tracked::conversions, 0) << c.call;
  }
  Tracked::conversions = 0;
  Run("Takes.Opt(0, nil); Takes.Vec(0, {1, 2}); Takes.Map(0, {a = 3})");
  // Three accepted calls convert one Tracked each. This proves that the counter works, so the
  // zeros above mean something.
  EXPECT_EQ(Tracked::conversions, 3);
}

TEST_F(StackTest, ScriptFunctionBecomesCallback) {
  Run("function double(x) return x * 2 end");
  lua_getfield(L, LUA_GLOBALSINDEX, "double");
  // The stack slot is popped before the call, so fn has to hold its own reference to the script
  // function.
  auto fn = Stack<std::function<int(int)>>::check(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(fn(21), 42);
  // Pushed back, it is the same script function.
  LuaBind::PushValue(L, fn);
  SetGlobal("back");
  // Lua compares functions by identity, so a new wrapper around double would behave the same but
  // fail here.
  EXPECT_TRUE(Eval("back == double").truthy());
  // A host std::function becomes a callable script function.
  LuaBind::PushValue(L, std::function<std::string(std::string, int)>(
                            [](std::string s, int n) { return s + std::to_string(n); }));
  SetGlobal("host");
  EXPECT_EQ(Eval("host('n', 5)").string(), "n5");
}

}  // namespace
}  // namespace luabind_test
