/*
 * Binds C++ lambdas with varied argument and result shapes, then checks from Lua snippets what
 * they receive, return and raise. SetUp binds the classes in the fixture's state and publishes the
 * fixture's widget as the global w, which the tests build on. Eval brings back only the first
 * result of an expression and ErrorOf the text of a failure, so result counts go through
 * select('#', ...). Buffer::live and the Hub instance are static and carry over from test to test.
 */
#include <cmath>
#include <string>

#include "tests/luabind/Fixture.h"

namespace luabind_test {
namespace {

using LuaBind::Value;
using LuaBind::Varargs;

// Joins the type names with commas; no values give an empty string. L must be the state the values
// belong to, since references are pushed there to learn their type.
std::string TypeNames(lua_State* L, const Varargs<Value>& values) {
  std::string out;
  for (const Value& v : values) {
    if (!out.empty()) out += ',';
    if (v.isRef()) {
      v.Push(L);
      out += luaL_typename(L, -1);
      lua_pop(L, 1);
    } else {
      out += v.isNil() ? "nil" : v.isBoolean() ? "boolean" : v.isNumber() ? "number" : "string";
    }
  }
  return out;
}

// The arguments a bound function takes and the results it gives beyond fixed typed lists.
class CallFormsTest : public LuaTest {
 protected:
  void SetUp() override {
    lua_State* state = L;
    LuaBind::Class<Widget>(L, "Corvid.Widget")
        .Static("Describe", [state](const std::string& head, const Varargs<Value>& rest) { return head + ":" + TypeNames(state, rest); })
        .Static("Sum", [](const Varargs<int>& n) {
          int sum = 0;
          for (int x : n) sum += x;
          return sum;
        })
        .Static("Spread", [](Varargs<Value> values) { return values; })
        .Static("Arity", [](int) { return "one"; }, [](int, const Varargs<Value>&) { return "many"; })
        .Method("Join", [](const Widget& w, const std::string& sep, const Varargs<std::string>& parts) {
          std::string out = w.name();
          for (const std::string& p : parts) out += sep + p;
          return out;
        })
        .Method("Divide", [](const Widget& w, int by) {
          // The position counts from the first argument after the receiver; how the script wrote
          // the call decides which number it sees.
          if (by == 0) throw LuaBind::ArgError(1, "must not be zero");
          return w.id / by;
        })
        .StaticMethod("Clamp", [](int v, int hi) { return v > hi ? hi : v; })
        .StaticMethod("Kind", [](const Value& v) { return v.isRef() ? "object" : v.isNumber() ? "number" : "other"; })
        .Static("CallByName", [](LuaBind::Caller caller, const char* path, Varargs<Value> args) {
          // Hands the function and its arguments back instead of calling it here. A path that
          // finds nothing gives no results rather than an error, as the 'M.none' case checks.
          return LuaBind::TailCall{LuaBind::Resolve(caller.L, path), std::move(args)};
        });
    LuaBind::Class<Buffer>(L, "Corvid.Buffer").ReadOnly("Capacity", &Buffer::capacity);
    LuaBind::PushValue(L, widget);
    SetGlobal("w");
  }
  // Destroyed before the state L, which belongs to the base class, so the global w outlasts its
  // object while the fixture is torn down.
  Widget widget{"wid"};
};

// Both Arity overloads could take a single argument, the variadic one with an empty rest, and the
// fixed one must win; with three, only the variadic one fits. Results are compared as strings,
// hence tostring around Sum.
TEST_F(CallFormsTest, VariadicArgumentsTakeTheRestInEveryType) {
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"Corvid.Widget.Describe('h')", "h:"},
      {"Corvid.Widget.Describe('h', 1, nil, 'x', true, {}, w)", "h:number,nil,string,boolean,table,userdata"},
      {"Corvid.Widget.Describe('h', nil)", "h:nil"},  // an explicit trailing nil is an argument
      {"tostring(Corvid.Widget.Sum())", "0"},
      {"tostring(Corvid.Widget.Sum(1, 2, '3'))", "6"},  // checked the ordinary way: numeric strings count
      {"w:Join('-')", "wid"},
      {"w:Join('-', 'a', 'b')", "wid-a-b"},
      {"Corvid.Widget.Arity(1)", "one"},
      {"Corvid.Widget.Arity(1, 2, 3)", "many"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr).string(), c.result) << c.expr;
}

// 2^40 is beyond the range of a 32-bit int and must be refused, not cut down. Both Arity overloads
// need at least one argument, so an empty call matches neither.
TEST_F(CallFormsTest, EachVariadicArgumentIsCheckedAtItsOwnPosition) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"Corvid.Widget.Sum(1, 'x', 3)", "bad argument #2 to 'Sum' (number expected, got string)"},
      {"Corvid.Widget.Sum(1, 2, 2^40)", "bad argument #3 to 'Sum' (number out of range)"},
      {"w:Join('-', 'a', {})", "bad argument #3 to 'Join' (string expected, got table)"},  // the receiver is not counted
      {"Corvid.Widget.Describe()", "bad argument #1 to 'Describe' (string expected, got no value)"},
      {"Corvid.Widget.Arity()", "no overload of 'Arity' takes 0 arguments"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << ": " << ErrorOf(c.code);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(CallFormsTest, VarargsResultsAreEveryValueAsGiven) {
  EXPECT_EQ(Eval("select('#', Corvid.Widget.Spread(1, nil, 'a', nil))").number(), 4);
  EXPECT_EQ(Eval("select('#', Corvid.Widget.Spread())").number(), 0);
  EXPECT_TRUE(Eval("(function() local t = {} local a, b = Corvid.Widget.Spread(t, w) return a == t and b == w end)()").truthy());
  // More results than the stack holds by default.
  EXPECT_EQ(Eval("select('#', Corvid.Widget.Spread(unpack((function() local t = {} for i = 1, 300 do t[i] = i end return t end)())))")
                .number(),
            300);
}

// The receiver is checked first, with the layer's usual errors, also for a variadic method.
TEST_F(CallFormsTest, AWrongReceiverGivesTheUsualSelfError) {
  // Lives in the test body because the script has it only on loan: it must outlast the cases
  // below.
  Buffer borrowed;
  PublishGoneAndBorrowed(borrowed);
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"w.Join('-', 'a')", "Corvid.Widget expected, got string"},
      {"Corvid.Widget.Join(nil, '-')", "bad argument #1 to 'Join' (Corvid.Widget expected, got nil)"},
      {"Corvid.Widget.Join(borrowed, {})", "Corvid.Widget expected, got Corvid.Buffer"},  // before the argument error
      {"gone:Join('-')", "attempt to use a destroyed Corvid.Widget"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << ": " << ErrorOf(c.code);
}

TEST_F(CallFormsTest, HostCodeRaisesTheOrdinaryArgumentError) {
  EXPECT_EQ(Eval("w:Divide(2)").number(), 21);
  EXPECT_NE(ErrorOf("w:Divide(0)").find("test:1: bad argument #1 to 'Divide' (must not be zero)"), std::string::npos);
  // With a dot the script passes w itself as argument 1, so the same ArgError(1) is reported as
  // #2.
  EXPECT_NE(ErrorOf("w.Divide(w, 0)").find("bad argument #2 to 'Divide' (must not be zero)"), std::string::npos);
  EXPECT_EQ(Eval("w:Divide(7)").number(), 6);
  EXPECT_EQ(lua_gettop(L), 0);
}

// Nested, mixed, a new table on every call; keys a table cannot hold are left out.
TEST_F(CallFormsTest, TableReturnsNestAndMixTypes) {
  LuaBind::Class<Widget>(L, "Corvid.Widget").Static("Profile", [this] {
    LuaBind::NewTable tags;
    tags.Set(1, "vip").Set(2, std::string("early"));
    LuaBind::NewTable t;
    t.Set("name", "ann").Set("level", 3).Set("rich", true).Set("tags", tags).Set("empty", LuaBind::NewTable());
    // The owner goes in by pointer and must arrive as the object behind w, while the temporary
    // buffer needs a copy that outlives it. The nullptr and NaN keys are dropped and 7.5 stays:
    // five entries from above plus owner, buffer and 7.5 make the 8 that the pairs loop counts.
    t.Set("owner", &widget).Set("buffer", Buffer(16)).Set(nullptr, 1).Set(std::nan(""), 2).Set(7.5, "seven and a half");
    return t;
  });
  Buffer::live = 0;
  Run("p = Corvid.Widget.Profile()");
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"p.name .. p.level .. tostring(p.rich) .. p[7.5]", "ann3trueseven and a half"},
      {"#p.tags .. p.tags[1] .. p.tags[2]", "2vipearly"},
      {"tostring(next(p.empty))", "nil"},
      {"tostring(p.owner == w)", "true"},
      {"tostring(p.buffer.Capacity)", "16"},
      {"(function() local n = 0 for _ in pairs(p) do n = n + 1 end return tostring(n) end)()", "8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr).string(), c.result) << c.expr;
  EXPECT_EQ(Buffer::live, 1) << "the buffer is an owned copy";
  Run("q = Corvid.Widget.Profile() q.tags[3] = 'x'");
  EXPECT_TRUE(Eval("p ~= q and p.tags ~= q.tags and #p.tags == 2").truthy());
  // Two buffers are alive here, one under p and one under q; the count returns to 0 only if
  // collection destroys both.
  Run("p, q = nil, nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Buffer::live, 0);
}

// One function for Class.Name(...), obj.Name(...) and obj:Name(...).
TEST_F(CallFormsTest, AStaticMethodDropsTheReceiverOnlyWhereItIsOne) {
  struct Case {
    const char* expr;
    double result;
  } cases[] = {{"Corvid.Widget.Clamp(5, 3)", 3}, {"w.Clamp(2, 3)", 2}, {"w:Clamp(9, 4)", 4}};
  // w:Clamp(9, 4) arrives as three values for two parameters, so the leading w is dropped and 9 is
  // limited to 4; w.Clamp(2, 3) arrives as two and keeps both.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr).number(), c.result) << c.expr;
  // A function whose first argument takes an object keeps it when the call has no extra argument.
  EXPECT_EQ(Eval("Corvid.Widget.Kind(w)").string(), "object");
  EXPECT_EQ(Eval("w:Kind(1)").string(), "number");
  EXPECT_EQ(Eval("w.Kind(1)").string(), "number");
  // Argument errors count from the first argument after the receiver.
  EXPECT_NE(ErrorOf("w:Clamp('x', 1)").find("bad argument #1 to 'Clamp' (number expected, got string)"), std::string::npos);
  EXPECT_NE(ErrorOf("Corvid.Widget.Clamp(1)").find("bad argument #2 to 'Clamp' (number expected, got no value)"),
            std::string::npos);
}

// The named function runs after the C++ part: every result comes back, errors as raised, with the
// traceback from where they were raised.
TEST_F(CallFormsTest, MemberNameCallsReturnEveryResultAndPassErrorsThrough) {
  Run(R"(M = {}
function M.f(a, b) return a + b, 'x', nil end
function M.boom()
  error('boom')
end
function M.table() error({code = 7}) end)");
  EXPECT_EQ(Eval("select('#', Corvid.Widget.CallByName('M.f', 1, 2))").number(), 3);
  EXPECT_EQ(Eval("Corvid.Widget.CallByName('M.f', 1, 2)").number(), 3);
  EXPECT_EQ(Eval("select('#', Corvid.Widget.CallByName('M.none', 1))").number(), 0);
  EXPECT_EQ(Eval("select(2, pcall(Corvid.Widget.CallByName, 'M.table')).code").number(), 7);
  const std::string error = ErrorOf("Corvid.Widget.CallByName('M.boom')");
  EXPECT_EQ(error.rfind("test:4: boom", 0), 0u) << error;
  const size_t traceback = error.find("stack traceback:");
  ASSERT_NE(traceback, std::string::npos) << error;
  // Searches from the traceback on, since the message itself already contains test:4: and would
  // satisfy a search of the whole text.
  EXPECT_NE(error.find("test:4:", traceback), std::string::npos) << error;
  // The calling thread is no argument.
  EXPECT_NE(ErrorOf("Corvid.Widget.CallByName({})").find("bad argument #1 to 'CallByName' (string expected, got table)"),
            std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

// A singleton base in the shape of the shell's: the instance is its derived class.
struct Hub;
// Hub is only declared at this point, which is enough for a pointer return type; Instance is
// defined below, where Hub is complete.
struct HubBase {
  static Hub* Instance();
};
struct Hub : HubBase {
  int pings = 0;
};
// One Hub for the whole process, created on the first call, so its pings survive the test that
// made them.
Hub* HubBase::Instance() {
  static Hub hub;
  return &hub;
}

// Ping is bound on Hub alone, yet the Instance read through the base global offers it, so the
// object must be pushed as a Hub. Counting 1 and then 2 through two different globals shows a
// single shared object.
TEST_F(CallFormsTest, ASingletonBaseGivesTheInstanceWithItsOwnClassMembers) {
  LuaBind::BindSingleton<HubBase>(L, "Singleton<Hub>");
  LuaBind::Class<Hub>(L, "Hub").Base<HubBase>().Method("Ping", [](Hub& h) { return ++h.pings; });
  EXPECT_EQ(Eval("_G['Singleton<Hub>'].Instance:Ping()").number(), 1);
  EXPECT_EQ(Eval("Hub.Instance:Ping()").number(), 2);
  EXPECT_TRUE(Eval("Hub.Instance == _G['Singleton<Hub>'].Instance").truthy());
  EXPECT_EQ(HubBase::Instance()->pings, 2);
}

TEST_F(CallFormsTest, AGenericOfANamespacedClassIsOneGlobalName) {
  LuaBind::BindSingleton<HubBase>(L, "Singleton<Games.Hub>");
  EXPECT_TRUE(Eval("_G['Singleton<Games.Hub>'].Instance ~= nil").truthy());
  EXPECT_TRUE(Eval("_G['Singleton<Games'] == nil").truthy()) << "the dot inside the brackets split the name";
}

}  // namespace
}  // namespace luabind_test
