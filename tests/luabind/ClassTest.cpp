/*
 * Checks how bound C++ classes look to scripts: method calls, overload choice, properties, events,
 * inheritance, construction and class tables that scripts extend. SetUp registers the fixture
 * types in the fixture's state and publishes widget as w and button as b, so a test can change an
 * object from Lua and look at the C++ member, or the other way round. Binding a class name again
 * adds members to it, which SetUp and some tests rely on.
 */
#include <functional>
#include <memory>
#include <string>

#include "tests/luabind/Fixture.h"

namespace luabind_test {
namespace {

// Bound by address, so script assignments land in this variable, and its value carries over from
// one test to the next.
std::string g_updateUrl = "http://update.example/";
const int kBuild = 311;

class ClassTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaBind::Class<Widget>(L, "Corvid.Widget")
        .Method("Add", &Widget::Add)
        .Method("Self", &Widget::Self)
        .Method("Jam", &Widget::Jam)
        .Method("Overflow", &Widget::Overflow)
        .Method("Pick", &Widget::Pick, &Widget::PickText, &Widget::PickPair)
        .Method("Twice", [](const Widget& w, int n) { return w.id * n; })
        .ReadOnly("Id", &Widget::id)
        .ReadOnly("Name", [](const Widget& w) { return w.name(); })
        .Property("Title", &Widget::title)
        .Event("OnClick", &Widget::onClick)
        .Event("Transform", &Widget::transform);
    LuaBind::Class<Button>(L, "Corvid.Button").Base<Widget>().Property("Label", &Button::label);
    LuaBind::Class<Buffer>(L, "Corvid.Buffer")
        .Factory([] { return std::make_shared<Buffer>(); }, [](int n) { return std::make_shared<Buffer>(n); })
        .ReadOnly("Capacity", &Buffer::capacity);
    LuaBind::Class<Named>(L, "Named").Property("Tag", &Named::tag);
    LuaBind::Class<Counter>(L, "Counter").Method("Count", &Counter::Count);
    LuaBind::Class<Gauge>(L, "Gauge").Base<Named>().Base<Counter>().Constructor<>();
    LuaBind::Class<Widget>(L, "Corvid.Widget").Static("CountOf", [](Counter* c) { return c->count; });
    // Takes is an empty type that only gives AppConst a C++ class to bind to; both members are
    // static and bound by address, the const one as read-only.
    LuaBind::Class<Takes>(L, "AppConst").StaticProperty("UpdateURL", &g_updateUrl).StaticReadOnly("Build", &kBuild);
    button.SetName("btn");
    LuaBind::PushValue(L, static_cast<Widget&>(widget));
    SetGlobal("w");
    LuaBind::PushValue(L, button);
    SetGlobal("b");
  }
  struct Takes {};
  Widget widget;
  Button button;
};

TEST_F(ClassTest, MethodsAreCalledWithColon) {
  EXPECT_EQ(Eval("w:Add(2, 3)").number(), 5);
  EXPECT_EQ(Eval("w:Twice(2)").number(), 84);
  // With '.' the object is missing: the ordinary bad-self error.
  EXPECT_NE(ErrorOf("return w.Add(2, 3)").find("Widget expected, got number"), std::string::npos);
}

// One argument leaves Pick(int) and PickText, and the type decides between them. The order of
// registration matters: a table fits neither, and the error is that of the int overload, which is
// listed first.
TEST_F(ClassTest, OverloadChosenByCountThenType) {
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {{"w:Pick(1)", "int"}, {"w:Pick('a')", "string"}, {"w:Pick(1, 2)", "pair"}};
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call).string(), c.result) << c.call;
  EXPECT_NE(ErrorOf("w:Pick()").find("no overload of 'Pick' takes 0 arguments"), std::string::npos);
  // No type matches: the first overload of that count reports its argument error.
  EXPECT_NE(ErrorOf("w:Pick({})").find("bad argument #1 to 'Pick' (number expected, got table)"), std::string::npos);
}

// nil means "no object" for every parameter that takes one, so it must also choose such an overload.
TEST_F(ClassTest, NilChoosesAnOverloadThatTakesNoObject) {
  // nil fits neither int nor std::string, so the second overload is chosen in both pairs and gets
  // an empty std::function or a null pointer.
  LuaBind::Class<Widget>(L, "Corvid.Widget")
      .Static("Hook", [](int) { return "int"; },
              [](std::function<void()> f) { return f ? "function" : "cleared"; })
      .Static("Attach", [](const std::string&) { return "string"; }, [](Widget* x) { return x ? "widget" : "none"; });
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {{"Corvid.Widget.Hook(1)", "int"},        {"Corvid.Widget.Hook(print)", "function"},
               {"Corvid.Widget.Hook(nil)", "cleared"},  {"Corvid.Widget.Attach('a')", "string"},
               {"Corvid.Widget.Attach(w)", "widget"},   {"Corvid.Widget.Attach(nil)", "none"}};
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call).string(), c.result) << c.call;
}

TEST_F(ClassTest, PropertiesReadWriteAndReadOnly) {
  EXPECT_EQ(Eval("w.Id").number(), 42);
  EXPECT_EQ(Eval("w.Name").string(), "w");
  Run("w.Title = 'hall'");
  EXPECT_EQ(widget.title, "hall");
  EXPECT_NE(ErrorOf("w.Id = 1").find("property 'Id' is read-only"), std::string::npos);
  EXPECT_EQ(widget.id, 42);
  EXPECT_NE(ErrorOf("w.Title = {}").find("string expected, got table"), std::string::npos);
  // A bad value names the class and the member, at the assigning line, not "bad argument #1 to '?'".
  const auto firstLine = [this](const char* code) {
    // Cuts off the traceback; without a line break find gives npos and the whole text is kept.
    const std::string error = ErrorOf(code);
    return error.substr(0, error.find('\n'));
  };
  EXPECT_EQ(firstLine("local x = 1\nw.Title = {}"), "test:2: cannot set Corvid.Widget.Title: string expected, got table");
  // Title is bound on Widget, but the message names the class of the object assigned to.
  EXPECT_EQ(firstLine("b.Title = 5 < 4"), "test:1: cannot set Corvid.Button.Title: string expected, got boolean");
  EXPECT_EQ(firstLine("AppConst.UpdateURL = {}"), "test:1: cannot set AppConst.UpdateURL: string expected, got table");
  EXPECT_EQ(widget.title, "hall");
  EXPECT_NE(ErrorOf("w.Add = 1").find("cannot assign to method 'Add'"), std::string::npos);
}

TEST_F(ClassTest, UnknownMembersRaiseOnInstancesButReadNilOnClassTables) {
  EXPECT_NE(ErrorOf("return w.Nope").find("attempt to read unknown member 'Nope' of Corvid.Widget"),
            std::string::npos);
  EXPECT_NE(ErrorOf("w.Nope = 1").find("attempt to assign unknown member 'Nope'"), std::string::npos);
  EXPECT_TRUE(Eval("Corvid.Widget.Nope == nil").truthy());
}

TEST_F(ClassTest, StaticPropertiesAreClassWide) {
  EXPECT_EQ(Eval("AppConst.UpdateURL").string(), "http://update.example/");
  Run("AppConst.UpdateURL = 'http://other/'");
  EXPECT_EQ(g_updateUrl, "http://other/");
  EXPECT_EQ(Eval("AppConst.Build").number(), 311);
  EXPECT_NE(ErrorOf("AppConst.Build = 1").find("property 'Build' is read-only"), std::string::npos);
}

TEST_F(ClassTest, EventsAreAssignedByScriptsAndCalledFromHost) {
  Run("clicked = 0; function handler(n) clicked = clicked + n end; w.OnClick = handler");
  // Stops the test if nothing was assigned, since calling an empty std::function throws.
  ASSERT_TRUE(widget.onClick);
  widget.onClick(5);
  widget.onClick(2);
  EXPECT_EQ(Eval("clicked").number(), 7);
  // Reading the event gives back the very function the script assigned, not a wrapper around it.
  EXPECT_TRUE(Eval("w.OnClick == handler").truthy());
  Run("w.Transform = function(x) return x * 10 end");
  EXPECT_EQ(widget.transform(4), 40);
  Run("w.OnClick = nil");
  EXPECT_FALSE(widget.onClick);
  EXPECT_TRUE(Eval("w.OnClick == nil").truthy());
  // A host-set handler reads as a callable function.
  int seen = 0;
  // The lambda refers to a local but stays in widget until the fixture ends, so onClick must not
  // be called after this body.
  widget.onClick = [&seen](int n) { seen = n; };
  Run("w.OnClick(9)");
  EXPECT_EQ(seen, 9);
}

TEST_F(ClassTest, HostExceptionsBecomeScriptErrorsAndTheStateStaysUsable) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {{"w:Jam()", "widget jammed"}, {"w:Overflow()", "slot 7 out of range"}};
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code;
    // Caught by pcall inside the script, the error is exactly the text the C++ exception carried,
    // with no position or traceback added.
    EXPECT_TRUE(Eval("select(2, pcall(w.Jam, w)) == 'widget jammed'").truthy());
    EXPECT_EQ(Eval("w:Add(1, 1)").number(), 2);
  }
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ClassTest, DerivedClassReachesBaseMembersAndUpcasts) {
  EXPECT_EQ(Eval("b:Add(1, 2)").number(), 3);
  EXPECT_EQ(Eval("b.Name").string(), "btn");
  EXPECT_EQ(Eval("b.Label").string(), "ok");
  EXPECT_TRUE(Eval("b:Self() == b").truthy());  // a Widget* to the same object is the same userdata
  // A Button* parameter accepts b but must refuse w, a plain Widget, even though Button derives
  // from Widget.
  LuaBind::Class<Widget>(L, "Corvid.Widget").Static("TakeButton", [](Button* x) { return x->label; });
  EXPECT_EQ(Eval("Corvid.Widget.TakeButton(b)").string(), "ok");
  EXPECT_NE(ErrorOf("Corvid.Widget.TakeButton(w)").find("Corvid.Button expected, got Corvid.Widget"),
            std::string::npos);
  // Static members of the base are reachable through the derived class table.
  EXPECT_TRUE(Eval("Corvid.Button.CountOf == Corvid.Widget.CountOf").truthy());
}

// Count and CountOf both read through a Counter pointer, whose address differs from that of the
// Gauge. Getting 7, the value set by Gauge's constructor, shows that the pointer was adjusted for
// a receiver as well as for an argument.
TEST_F(ClassTest, MultipleInheritanceAdjustsThePointer) {
  Run("g = Gauge()");
  EXPECT_EQ(Eval("g:Count()").number(), 7);             // method of the second base
  EXPECT_EQ(Eval("Corvid.Widget.CountOf(g)").number(), 7);  // Gauge* passed as Counter*
  EXPECT_EQ(Eval("g.Tag").string(), "named");
}

TEST_F(ClassTest, ConstructorsByNewAndByCallOwnTheirObjects) {
  Buffer::live = 0;
  // New and a call on the class table both reach the factories, and the argument count picks one.
  // Capacities 16, 0 and 8 add up to 24.
  Run("a = Corvid.Buffer.New(16); c = Corvid.Buffer(); d = Corvid.Buffer(8)");
  EXPECT_EQ(Eval("a.Capacity + c.Capacity + d.Capacity").number(), 24);
  EXPECT_EQ(Buffer::live, 3);
  // The factories return shared_ptr, so dropping the last script references and collecting must
  // destroy the buffers.
  Run("a, c, d = nil, nil, nil; collectgarbage(); collectgarbage()");
  EXPECT_EQ(Buffer::live, 0);
  EXPECT_NE(ErrorOf("Corvid.Widget()").find("Corvid.Widget has no constructor"), std::string::npos);
}

TEST_F(ClassTest, ClassTablesKeepScriptFunctionsBesideHostMembers) {
  struct NetGServer {
    static NetGServer* Instance() {
      static NetGServer server;
      return &server;
    }
    int sent = 0;
  };
  // Instance is bound as a getter function, not a variable, and sits in the same table to which
  // the script then adds HandleData.
  LuaBind::Class<NetGServer>(L, "NetGServer")
      .StaticReadOnly("Instance", &NetGServer::Instance)
      .Method("SendMessage", [](NetGServer& s, int) { ++s.sent; });
  LuaBind::Class<Named>(L, "HUDText.Entry");
  Run(R"(
    function NetGServer.HandleData(main, sub) return main * 100 + sub end
    function HUDText.Entry.Make(x) return 'entry ' .. x end
    NetGServer.Instance:SendMessage(1)
  )");
  EXPECT_EQ(NetGServer::Instance()->sent, 1);
  // The dotted path leads to the script's own function: 3 * 100 + 4 gives 304.
  LuaBind::CallResult r = LuaBind::Call(L, "NetGServer.HandleData", 3, 4);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r[0].number(), 304);
  LuaBind::CallResult e = LuaBind::Call(L, "HUDText.Entry.Make", "x");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e[0].string(), "entry x");
  EXPECT_EQ(LuaBind::Lookup(L, "NetGServer.Instance").type(), LUA_TUSERDATA);
  EXPECT_EQ(Eval("NetGServer.Instance == NetGServer.Instance").truthy(), true);
  // Script functions in a class table act as methods of its instances.
  Run("function NetGServer:Twice() return 2 end");
  EXPECT_EQ(Eval("NetGServer.Instance:Twice()").number(), 2);
  // A path without a function comes back as a failed result, not as an exception.
  LuaBind::CallResult missing = LuaBind::Call(L, "NetGServer.Nothing");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("'NetGServer.Nothing' not found"), std::string::npos);
}

TEST_F(ClassTest, BindingOverANonTablePathFails) {
  Run("Blocked = 5");
  // Blocked holds the number 5, so Inner cannot be placed under it. The binding throws in host
  // code, and the next check wants the stack balanced even then.
  EXPECT_THROW(LuaBind::Class<Named>(L, "Blocked.Inner"), LuaBind::Error);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace luabind_test
