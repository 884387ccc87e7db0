#include <map>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/luabind/Fixture.h"

namespace luabind_test {
namespace {

class ObjectLifeTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaBind::Class<Widget>(L, "Widget")
        .Method("Add", &Widget::Add)
        .Method("Self", &Widget::Self)
        .ReadOnly("Id", &Widget::id)
        .Static("Same", [](Widget* a, Widget* b) { return a == b; });
    LuaBind::Class<Buffer>(L, "Buffer").Constructor<int>();
  }
};

TEST_F(ObjectLifeTest, DestroyedObjectRaisesAndReadsAsNull) {
  auto widget = std::make_unique<Widget>();
  LuaBind::PushValue(L, *widget);
  SetGlobal("w");
  EXPECT_FALSE(Eval("isnull(w)").truthy());
  widget.reset();
  for (const char* code : {"w:Add(1, 2)", "return w.Id", "Widget.Same(w, w)"})
    EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed Widget"), std::string::npos) << code;
  // Reading a method still works: only the call needs the object.
  EXPECT_TRUE(Eval("type(w.Add) == 'function'").truthy());
  EXPECT_TRUE(Eval("isnull(w) and isnull(nil) and not isnull({}) and not isnull(0)").truthy());
  EXPECT_EQ(Eval("tostring(w)").string(), "Widget (destroyed)");
  lua_getfield(L, LUA_GLOBALSINDEX, "w");
  EXPECT_FALSE(LuaBind::IsAlive(L, -1));
  lua_pop(L, 1);
}

TEST_F(ObjectLifeTest, SameObjectIsTheSameUserdata) {
  Widget widget;
  LuaBind::PushValue(L, widget);
  LuaBind::PushValue(L, &widget);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  SetGlobal("a");
  SetGlobal("b");
  EXPECT_TRUE(Eval("a == b and a:Self() == a").truthy());
  Run("seen = {[a] = 'yes'}");
  EXPECT_EQ(Eval("seen[b]").string(), "yes");
  Widget other;
  LuaBind::PushValue(L, other);
  SetGlobal("c");
  EXPECT_FALSE(Eval("a == c").truthy());
  auto owned = std::make_shared<Buffer>(3);
  LuaBind::PushValue(L, owned);
  LuaBind::PushValue(L, owned);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 2);
}

TEST_F(ObjectLifeTest, NewObjectAtAReusedAddressIsNotTheDeadOne) {
  // Both objects at exactly the same address, as an allocator may do.
  alignas(Widget) static unsigned char storage[sizeof(Widget)];
  Widget* first = new (storage) Widget("first");
  LuaBind::PushValue(L, *first);
  SetGlobal("old");
  first->~Widget();
  Widget* again = new (storage) Widget("again");
  LuaBind::PushValue(L, *again);
  SetGlobal("new");
  EXPECT_TRUE(Eval("old ~= new and isnull(old) and new:Add(1, 1) == 2").truthy());
  again->~Widget();
  EXPECT_TRUE(Eval("isnull(new)").truthy());
}

TEST_F(ObjectLifeTest, OwnedObjectLivesWhileTheHostSharesIt) {
  Buffer::live = 0;
  Run("keep = Buffer.New(5)");
  lua_getfield(L, LUA_GLOBALSINDEX, "keep");
  std::shared_ptr<Buffer> shared = LuaBind::Stack<std::shared_ptr<Buffer>>::check(L, -1);
  lua_pop(L, 1);
  Run("keep = nil; collectgarbage(); collectgarbage()");
  EXPECT_EQ(Buffer::live, 1);
  EXPECT_EQ(shared->capacity, 5);
  shared.reset();
  EXPECT_EQ(Buffer::live, 0);
  // A borrowed object cannot be handed out as owned.
  Buffer borrowed(1);
  LuaBind::PushValue(L, borrowed);
  SetGlobal("borrowed");
  LuaBind::Class<Buffer>(L, "Buffer").Static("Keep", [](std::shared_ptr<Buffer>) {});
  EXPECT_NE(ErrorOf("Buffer.Keep(borrowed)").find("object owned by scripts expected"), std::string::npos);
}

// An object that its userdata holds keeps its state while scripts use it; handed to a shared-pointer
// parameter, it moves to the heap with that state, the script's userdata goes on with the moved one, and
// the collector releases it like any owned object. The held original is never destroyed.
TEST_F(ObjectLifeTest, HeldObjectMovesToTheHeapWhenShared) {
  static std::shared_ptr<Buffer> kept;
  LuaBind::Class<Buffer>(L, "Buffer")
      .Held()
      .Method("Capacity", [](Buffer& b) { return b.capacity; })
      .Method("Grow", [](Buffer& b) { ++b.capacity; })
      .Static("Keep", [](std::shared_ptr<Buffer> b) { kept = std::move(b); });
  Buffer::live = 0;
  LuaBind::PushHeld<Buffer>(L, 0, [](void* storage, char*) { return new (storage) Buffer(3); });
  SetGlobal("held");
  Run("held:Grow()");
  EXPECT_EQ(Eval("held:Capacity()").number(), 4);
  Run("Buffer.Keep(held) held:Grow()");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->capacity, 5) << "the script's object is the one the host keeps";
  EXPECT_EQ(Buffer::live, 2);
  Run("held = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Buffer::live, 2) << "the host still shares it";
  kept.reset();
  EXPECT_EQ(Buffer::live, 1);
}

}  // namespace
}  // namespace luabind_test

namespace luabind_test {
namespace {

// An engine object reached through a base pointer is still its own class in scripts, and stays one
// userdata however it is reached.
TEST_F(ObjectLifeTest, BasePointerShowsTheObjectsOwnClass) {
  LuaBind::Class<Button>(L, "Button").Base<Widget>().ReadOnly("Label", &Button::label);
  Button button;
  Widget* asBase = &button;
  LuaBind::PushValue(L, asBase);
  SetGlobal("viaBase");
  LuaBind::PushValue(L, &button);
  SetGlobal("direct");
  EXPECT_EQ(Eval("viaBase.Label").string(), "ok");
  EXPECT_TRUE(Eval("viaBase == direct and viaBase:Add(2, 3) == 5").truthy());
}

}  // namespace
}  // namespace luabind_test

namespace luabind_test {
namespace {

// A bound object inside a temporary (a returned container, an argument written as a temporary) must
// reach scripts as an owned copy: a borrowed pointer into the temporary dangles once it is gone.
TEST_F(ObjectLifeTest, TemporariesReachScriptsAsOwnedCopies) {
  LuaBind::Class<Buffer>(L, "Buffer")
      .ReadOnly("Capacity", &Buffer::capacity)
      .Static("List", [] { return std::vector<Buffer>{Buffer(2), Buffer(3)}; })
      .Static("Maybe", [] { return std::optional<Buffer>(Buffer(4)); })
      .Static("Named", [] { return std::map<std::string, Buffer>{{"x", Buffer(5)}}; });
  Run("function keep(b) kept = b end");
  Buffer::live = 0;
  Run("list = Buffer.List(); maybe = Buffer.Maybe(); named = Buffer.Named()");
  LuaBind::Table table = LuaBind::Table::New(L);
  table.Set("b", Buffer(6));
  LuaBind::PushValue(L, table);
  SetGlobal("table");
  ASSERT_TRUE(LuaBind::Call(L, "keep", Buffer(7)).ok());
  EXPECT_EQ(Buffer::live, 6);
  EXPECT_EQ(Eval("list[1].Capacity + list[2].Capacity + maybe.Capacity + named.x.Capacity").number(), 14);
  EXPECT_EQ(Eval("table.b.Capacity + kept.Capacity").number(), 13);
  Run("list, maybe, named, table, kept = nil; collectgarbage(); collectgarbage()");
  table = LuaBind::Table();
  Run("collectgarbage(); collectgarbage()");
  EXPECT_EQ(Buffer::live, 0);
  // An lvalue is still lent, not copied.
  Buffer lent(8);
  ASSERT_TRUE(LuaBind::Call(L, "keep", lent).ok());
  EXPECT_EQ(Buffer::live, 1);
}

}  // namespace
}  // namespace luabind_test
