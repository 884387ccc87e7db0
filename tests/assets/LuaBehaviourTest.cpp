/*
 * Checks how a LuaBehaviour passes engine events to Lua, in two parts. The first follows the life
 * cycle, where a handler is found by name in the global table called like the node, or by key in
 * the table given to OnInit. The second, built on HandlerTest, follows click, press and drag
 * handlers from being recorded under a key to being released. Scripts append to the global trace,
 * and each Trace() call reads and empties it, so an expectation covers just what happened since
 * the previous one. A last test covers copying and destroying nodes.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/AppFacade.h"
#include "assets/LuaBehaviour.h"
#include "base/ManagerName.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/ui/EventListener.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using kiln::ui::EventListener;

// A started script host whose scripts record what they hear with rec(text).
class LuaBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    // As the start-up command does: calls by name go through the registered script manager.
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, host.manager);
    Lua("trace = {} function rec(s) trace[#trace + 1] = s end");
  }
  // Expects a chunk that neither fails nor returns a value; host.Run is used directly where a
  // result or an error text matters. A failed assertion leaves only this helper, not the calling
  // test.
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }
  std::string Trace() {
    // substr(3) drops the "ok:" in front of the result. The trace is replaced in the same chunk
    // that reads it.
    std::string out = host.Run("local t = table.concat(trace, ' ') trace = {} return t").substr(3);
    return out;
  }
  // Awake runs inside AddComponent, so a global table meant to hear it must be defined before this
  // call.
  Corvid::LuaBehaviour* Attach(kiln::Node& node) { return node.AddComponent<Corvid::LuaBehaviour>(); }

  // Declared before host and so destroyed after it, which keeps the capture in place while the
  // host shuts down.
  LogCapture log;
  ScriptHost host;
};

TEST_F(LuaBehaviourTest, APanelForwardsItsLifeCycleByNameAndByKey) {
  // Functions found by name get no table: Start and OnClick count 0 arguments. Those found by key
  // get their table first, and super.Update gets the super table, not the panel. OnPress differs
  // too: by name it hears the pressed flag, by key nothing but the table.
  Lua(R"(
    Hall = {
      Awake = function(node) rec('name.Awake(' .. node.name .. ')') end,
      Start = function(...) rec('name.Start#' .. select('#', ...)) end,
      OnClick = function(...) rec('name.OnClick#' .. select('#', ...)) end,
      OnPress = function(pressed) rec('name.OnPress(' .. tostring(pressed) .. ')') end,
      OnDestroy = function(node) rec('name.OnDestroy(' .. node.name .. ')') end,
    }
    panel = {
      Awake = function() rec('key.Awake') end,
      Start = function(t, c) rec('key.Start(' .. tostring(t == panel) .. ',' .. c:GetPanelName() .. ')') end,
      OnClick = function(t, ...) rec('key.OnClick(' .. tostring(t == panel) .. ')#' .. select('#', ...)) end,
      OnPress = function(t, ...) rec('key.OnPress#' .. select('#', ...)) end,
      Update = function(t) rec('key.Update') end,
      FixedUpdate = function(t) end,
      OnDestroy = function(t, c) rec('key.OnDestroy(' .. tostring(t == panel) .. ')') end,
      super = {Update = function(s) rec('super.Update(' .. tostring(s == panel.super) .. ')') end},
    })");
  kiln::Node* node = kiln::Node::Create("Hall");
  Corvid::LuaBehaviour* behaviour = Attach(*node);
  EXPECT_EQ(Trace(), "name.Awake(Hall)") << "bound after creation, so no table hears Awake";
  EXPECT_TRUE(log.Contains("++++++++++++++++++ LuaBehaviour Awake +++++++++++++++ Hall True"));

  // This comes before the first frame, so that Start, which waits for that frame, already finds
  // the bound table. The word ending the log line changes accordingly from True at Awake to False
  // at Start.
  Lua("kiln.Node.Find('Hall'):GetComponent('Corvid.LuaBehaviour'):OnInit(nil, 'Hall', panel)");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "OnInit---->>>Hall panelName:>Hall"));
  host.Frames(1);
  EXPECT_EQ(Trace(), "name.Start#0 key.Start(true,Hall) key.Update super.Update(true)");
  EXPECT_TRUE(log.Contains("++++++++++++++++++ LuaBehaviour Start +++++++++++++++ Hall False"));

  behaviour->OnClick();
  behaviour->OnPress(true);
  // OnClickEvent runs the same OnClick handlers but hands them the node, hence #1 where OnClick()
  // gave #0.
  behaviour->OnClickEvent(node);
  EXPECT_EQ(Trace(), "name.OnClick#0 key.OnClick(true)#0 name.OnPress(true) key.OnPress#0 name.OnClick#1 "
                     "key.OnClick(true)#1");
  EXPECT_TRUE(log.Contains("++++++++++++++++++ LuaBehaviour OnClickEvent +++++++++++++++ Hall False"));

  // Destruction is deferred: the following frame still runs one Update before the OnDestroy calls.
  kiln::Destroy(node);
  host.Frames(1);
  EXPECT_EQ(Trace(), "key.Update super.Update(true) name.OnDestroy(Hall) key.OnDestroy(true)");
  EXPECT_TRUE(log.Contains("~Hall was destroy!"));
}

TEST_F(LuaBehaviourTest, ANodeThatIsNoPanelOnlyWakesAndDiesByName) {
  Lua(R"(
    Chip = {}
    for _, f in ipairs({'Awake', 'Start', 'OnClick', 'OnPress', 'OnDestroy'}) do
      Chip[f] = function() rec(f) end
    end)");
  kiln::Node* node = kiln::Node::Create("Chip");
  Corvid::LuaBehaviour* behaviour = Attach(*node);
  // Start would be heard in this frame; without OnInit it is not called, and neither are the click
  // and press below.
  host.Frames(1);
  behaviour->OnClick();
  behaviour->OnPress(false);
  kiln::Destroy(node);
  host.Frames(1);
  EXPECT_EQ(Trace(), "Awake OnDestroy");
  EXPECT_FALSE(log.Contains("LuaBehaviour Start"));
}

TEST_F(LuaBehaviourTest, ASuperThatIsNoTableIsIgnoredAndAFailingHandlerIsLogged) {
  Lua("t = {Update = function() rec('u') error('boom') end, super = 3}");
  kiln::Node* node = kiln::Node::Create("Any");
  // An empty table is accepted, and the second OnInit then binds t in its place.
  Attach(*node)->OnInit(LuaBind::Table());
  Lua("kiln.Node.Find('Any'):GetComponent('Corvid.LuaBehaviour'):OnInit(t)");
  host.Frames(2);
  EXPECT_EQ(Trace(), "u u") << "the frame goes on after the error";
  // The handler fails in both frames and is called again after the first failure, which gives two
  // records and two errors.
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "boom"), 2u);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "stack traceback")) << log.Dump();
}

// A panel with two buttons named alike under one parent, and one elsewhere:
//   Panel/Bottom/Ok (first), Panel/Bottom/Ok (second), Panel/Side/Ok
class HandlerTest : public LuaBehaviourTest {
 protected:
  void SetUp() override {
    LuaBehaviourTest::SetUp();
    panel = kiln::Node::Create("Panel");
    kiln::Node* bottom = kiln::Node::Create("Bottom", panel);
    first = kiln::Node::Create("Ok", bottom);
    second = kiln::Node::Create("Ok", bottom);
    side = kiln::Node::Create("Ok", kiln::Node::Create("Side", panel));
    behaviour = Attach(*panel);
    Lua("b = kiln.Node.Find('Panel'):GetComponent('Corvid.LuaBehaviour')");
    // The two buttons share one path, so only their child index tells them apart.
    Lua("first, second = kiln.Node.Find('Panel/Bottom').transform:GetChild(0).node, "
        "kiln.Node.Find('Panel/Bottom').transform:GetChild(1).node side = kiln.Node.Find('Panel/Side/Ok')");
  }
  static void Click(kiln::Node* node) { EventListener::Get(*node).OnPointerClick(); }
  // The keys come out in sorted order, not in the order of adding, and the expected strings rely
  // on that.
  std::string Keys() const {
    std::string out;
    for (const auto& [key, handler] : behaviour->buttons) out += key + " ";
    return out;
  }

  kiln::Node* panel = nullptr;
  kiln::Node* first = nullptr;
  kiln::Node* second = nullptr;
  kiln::Node* side = nullptr;
  Corvid::LuaBehaviour* behaviour = nullptr;
};

TEST_F(HandlerTest, ButtonsSharingAKeyCannotBothBeAddedAndSetClickReplaces) {
  Lua("b:AddClick(first, function(n) rec('one') end)");
  // The key is made of the parent's and the node's name, so both buttons under Bottom get
  // Bottom_Ok.
  EXPECT_EQ(host.Run("b:AddClick(second, function(n) rec('two') end)"),
            "error:AddClick: a handler is already recorded under the key Bottom_Ok");
  Click(second);
  EXPECT_EQ(Trace(), "") << "the failed add hooked nothing";

  // SetClick takes over the key whichever node held it, so setting the second button silences the
  // first.
  Lua("b:SetClick(second, function(n) rec('three:' .. n.name) end)");
  Click(first);
  Click(second);
  EXPECT_EQ(Trace(), "three:Ok") << "the first button's hook stays but its handler was released";
  EXPECT_EQ(Keys(), "Bottom_Ok ");
}

TEST_F(HandlerTest, TheResetNameFamilyKeysApartFromTheParentFamily) {
  Lua("b:AddClick(side, function() rec('plain') end)");
  Lua("marker = {}");
  // Here the key is the given name plus the node's, Row_Ok, or the bare Ok when the name is nil.
  // The two siblings therefore do not clash, as they would with AddClick. A table argument, if
  // given, is passed to the handler ahead of the node.
  Lua("b:AddClick_1(first, function(t, n) rec('reset:' .. tostring(t == marker)) end, marker, 'Row')");
  Lua("b:AddClick_1(second, function(n) rec('bare:' .. n.name) end, nil, nil)");
  EXPECT_EQ(Keys(), "Ok Row_Ok Side_Ok ");
  EXPECT_EQ(host.Run("b:AddClick_1(first, function() end, nil, 'Row')"),
            "error:AddClick_1: a handler is already recorded under the key Row_Ok");
  Click(first);
  Click(second);
  Click(side);
  EXPECT_EQ(Trace(), "reset:true bare:Ok plain");

  // Under an existing key ResetClick replaces where AddClick_1 fails: one click records "again"
  // and no "reset".
  Lua("b:ResetClick(first, function() rec('again') end, nil, 'Row')");
  Click(first);
  // Removal needs the same name as the add, here nil, since the key is built from it.
  Lua("b:RemoveClick_1(second, nil)");
  Click(second);
  EXPECT_EQ(Trace(), "again");
  EXPECT_EQ(Keys(), "Row_Ok Side_Ok ");
}

TEST_F(HandlerTest, RemovedAndClearedHandlersAreReleasedWhileTheHooksStay) {
  Lua("b:AddClick(side, function() rec('side') end)");
  Lua("b:AddPress(first, function(n, down) rec('press:' .. tostring(down)) end)");
  EventListener::Get(*first).OnPointerPress(true);
  EXPECT_EQ(Trace(), "press:true");

  Lua("b:RemoveClick(side)");
  Click(side);
  // RemoveDrag also releases the handler that AddPress recorded for the node.
  Lua("b:RemoveDrag(first)");
  EventListener::Get(*first).OnPointerPress(false);
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(Keys(), "");
  ASSERT_NE(side->GetComponent<EventListener>(), nullptr);
  EXPECT_TRUE(side->GetComponent<EventListener>()->onClick) << "removal leaves the hook on the widget";

  // The key is free again after the removal, so adding does not fail.
  Lua("b:AddClick(side, function() rec('side again') end)");
  Lua("b:AddPress(second, function(t, n, down) rec('table press:' .. tostring(down)) end, {})");
  // ClearPress drops the click handler on side as well as the press handler on second.
  Lua("b:ClearPress()");
  Click(side);
  EventListener::Get(*second).OnPointerPress(true);
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(Keys(), "");
}

TEST_F(HandlerTest, DragFormsHandOverTheStepAsThePartSays) {
  // The step is {3, -4}, so the two axes cannot be confused. With no last argument the handler
  // gets the node, x and y; with a table it gets the table, the node and x; with an explicit nil
  // it gets the node and y. Passing nil is thus not the same as leaving the argument out.
  struct Case {
    const char* add;
    const char* heard;
  } cases[] = {
      {"b:AddDrag(side, function(n, x, y) rec(n.name .. ':' .. x .. ',' .. y) end)", "Ok:3,-4"},
      {"b:AddDrag(side, function(t, n, x, y) rec(tostring(t.tag) .. ':' .. x .. ',' .. tostring(y)) end, {tag = 7})",
       "7:3,nil"},
      {"b:AddDrag(side, function(n, y, z) rec(n.name .. ':' .. y .. ',' .. tostring(z)) end, nil)", "Ok:-4,nil"},
  };
  for (const Case& c : cases) {
    Lua(c.add);
    // Only the newest handler is heard, so each AddDrag on the node replaces the one before it.
    EventListener::Get(*side).OnPointerDrag({3, -4});
    EXPECT_EQ(Trace(), c.heard) << c.add;
  }
  EXPECT_EQ(Keys(), "") << "drags are not recorded";

  Lua("b:AddDragEnd(side, function(t, n) rec('end:' .. t.tag .. ':' .. n.name) end, {tag = 'x'})");
  EventListener::Get(*side).OnPointerDragEnd();
  EXPECT_EQ(Trace(), "end:x:Ok");
}

TEST_F(HandlerTest, MissingNodesAndFunctionsDoNothingAndAFailingHandlerIsLogged) {
  Lua("b:AddClick(nil, function() rec('x') end)");
  Lua("b:AddClick(first, nil)");
  Lua("b:RemoveClick(nil)");
  EXPECT_EQ(Keys(), "");
  // GetComponent is used because EventListener::Get returns a reference and could not report that
  // there is none.
  EXPECT_EQ(first->GetComponent<EventListener>(), nullptr);

  Lua("b:AddClick(first, function() error('broken button') end)");
  Lua("b:AddClick(side, function() rec('fine') end)");
  Click(first);
  Click(side);
  EXPECT_EQ(Trace(), "fine");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "broken button")) << log.Dump();
}

TEST_F(HandlerTest, DestroyingThePanelReleasesEveryRecordedHandler) {
  Lua("b:AddClick(side, function() rec('side') end)");
  // A copy of the hook, as code that kept one would hold it past the panel.
  auto hook = side->GetComponent<EventListener>()->onClick;
  kiln::Destroy(panel);
  host.Frames(1);
  // side went with the panel, so the hook gets a fresh node. It must run without harm and reach no
  // handler.
  hook(*kiln::Node::Create("Loose"));
  EXPECT_EQ(Trace(), "");
}

}  // namespace
}  // namespace corvid::test

namespace corvid::test {
namespace {

TEST_F(LuaBehaviourTest, CopiesKeepTheWorldPlacementOrTakeTheParentsOrigin) {
  kiln::Node* table = kiln::Node::Create("Table");
  table->transform()->SetLocalPosition({100, 0, 0});
  kiln::Node* chip = kiln::Node::Create("Chip", table);
  chip->transform()->SetLocalPosition({5, 6, 0});
  chip->transform()->SetLocalScale({2, 2, 2});
  kiln::Node* seat = kiln::Node::Create("Seat");
  seat->transform()->SetLocalPosition({-50, 10, 0});
  Attach(*table);
  Lua("b = kiln.Node.Find('Table'):GetComponent('Corvid.LuaBehaviour') chip = kiln.Node.Find('Table/Chip')");

  // Chip stands at 100 + 5 = 105 in the world, and a copy beside it stays there. The third
  // argument has two meanings: true resets the scale to 1, while a node becomes the parent, whose
  // position the copy takes while keeping its scale of 2.
  struct Case {
    const char* call;
    const char* path;  // where the copy is
    kiln::Vector3 world;
    kiln::Vector3 localScale;
  } cases[] = {
      {"b:CloneSelf('Self')", "Self", {100, 0, 0}, {1, 1, 1}},
      {"b:CloneObject(chip, 'Same')", "Table/Same", {105, 6, 0}, {2, 2, 2}},
      {"b:CloneObject(chip, 'Unit', true)", "Table/Unit", {105, 6, 0}, {1, 1, 1}},
      {"b:CloneObject(chip, 'Seated', kiln.Node.Find('Seat'))", "Seat/Seated", {-50, 10, 0}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    Lua(std::string("copy = ") + c.call);
    kiln::Node* copy = host.engine.Find(c.path);
    ASSERT_NE(copy, nullptr) << c.call;
    // The node returned to Lua must be the very one found by path, not just one of the same name.
    EXPECT_EQ(host.Run("return copy == kiln.Node.Find('" + std::string(c.path) + "')"), "ok:true") << c.call;
    EXPECT_EQ(copy->transform()->position(), c.world) << c.call;
    EXPECT_EQ(copy->transform()->localScale(), c.localScale) << c.call;
  }
  EXPECT_EQ(host.Run("return b:IsNaN(0/0), b:IsNaN(1)"), "ok:true");
  // A nil node is ignored, and the chip is gone once the next frame has run.
  Lua("b:DestroyObj(chip) b:DestroyObj(nil)");
  host.Frames(1);
  EXPECT_EQ(host.engine.Find("Table/Chip"), nullptr);
}

}  // namespace
}  // namespace corvid::test
