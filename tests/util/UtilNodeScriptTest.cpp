/*
 * Drives Util's node, click, tween and registry helpers from Lua, the way scripts call them. Each
 * test sends chunks to a started script host and compares the returned text, then looks at the C++
 * nodes or the captured log where the text cannot show the effect. Many checks sit in tables of
 * chunk and expected result that run from top to bottom on the same nodes and Lua globals, so a
 * row may depend on the ones before it. Clicks are raised by hand and time moves when a test runs
 * frames.
 */
#include <gtest/gtest.h>

#include "app/AppFacade.h"
#include "assets/PanelManager.h"
#include "engine/Animation.h"
#include "engine/ParticleSystem.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Root.h"
#include "tests/script/ShellFixture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::Util;
using kiln::Node;

// A started script host with a panel manager and its UI root: UI_Hall > Hall > Seat, and a Table node (the scripts' desk).
class UtilNodeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object registry is static and outlives a test. It is cleared before and after, so that
    // indexes start at 0 again and no entry refers to a node of an earlier host.
    Util::ClearGameObject();
    ASSERT_TRUE(host.Start());
    Node::Create("Panels")->AddComponent<Corvid::PanelManager>();
    Node* ui = Node::Create("UI_Hall");
    ui->AddComponent<kiln::ui::Root>();
    seat = Node::Create("Seat", Node::Create("Hall", ui));
    desk = Node::Create("Table");
    // The globals seat and desk name the same nodes as the fields, so a change made from either
    // side can be checked from the other. Find takes the path from a root node.
    Lua("U = Corvid.Util seat = kiln.Node.Find('UI_Hall/Hall/Seat') desk = kiln.Node.Find('Table')");
  }
  void TearDown() override { Util::ClearGameObject(); }
  // A chunk that returns nothing reads as "ok:nil", so an error or a stray return value fails here
  // and shows the chunk.
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }
  // Calls the node's listener directly, so a test needs neither a pointer position nor a frame.
  void Click(Node* node) { kiln::ui::EventListener::Get(*node).OnPointerClick(); }

  LogCapture log;
  ScriptHost host;
  Node* seat = nullptr;
  Node* desk = nullptr;
};

TEST_F(UtilNodeScript, EveryMemberIsThere) {
  const char* statics[] = {"Child", "Peer", "SetAllChildrenLay", "SendMessage", "SetButtonState", "ClearChild",
                           "AddClick", "Log", "LogWarning", "LogError", "AddComponent", "CallMethod", "CallLuaMethod",
                           "SetAnimationSpeed", "ResetAnimationTime", "AddGameObject", "GetGameObject", "SetPosition",
                           "SetLocalPosition", "GetLocalPosition", "GetPosition", "SetRotation", "Translate",
                           "ClearGameObject", "To", "SetLocalScale", "SetAnimationComplete", "SetParticleState",
                           "SetParticleSpeed", "ParticleSystemLength", "GetChildSkeleton"};
  // Looking a name up in a Lua table gives nil when it is missing, so a helper without a binding
  // shows as "nil" instead of "function".
  for (const char* name : statics) EXPECT_EQ(host.Run(std::string("return type(U.") + name + ")"), "ok:function") << name;
  EXPECT_EQ(host.Run("return type(U.New().LoadGameObject)"), "ok:function");
  // The ones that do nothing take what they are given.
  EXPECT_EQ(host.Run("U.SetAnimationComplete(nil, function() end) U.New():LoadGameObject('a/b', print) return 1"), "ok:1");
}

TEST_F(UtilNodeScript, CallMethodCallsTheFunctionByItsPath) {
  // Counting with select('#') includes nil arguments, so 0 really means none were passed. The
  // global stays nil as long as the function has not run.
  Lua("HallManager = {} function HallManager.EscapeAction(...) escaped = select('#', ...) end");
  auto& facade = Corvid::AppFacade::Instance();
  // The manager is taken out first, so the call below finds none whatever the host's start has
  // registered.
  facade.RemoveManager(Corvid::ManagerName::Lua);
  EXPECT_FALSE(Util::CallMethod("HallManager", "EscapeAction", {})) << "nothing without a registered script manager";
  EXPECT_EQ(host.Run("return escaped"), "ok:nil");
  facade.AddManager(Corvid::ManagerName::Lua, host.manager);
  EXPECT_TRUE(Util::CallMethod("HallManager", "EscapeAction", {}));
  facade.RemoveManager(Corvid::ManagerName::Lua);
  EXPECT_EQ(host.Run("return escaped"), "ok:0") << "no arguments";
  // From scripts a table after the names is the argument list; other values are the arguments.
  Lua("function HallManager.Count(...) local parts = {select('#', ...)} "
      "for i = 1, select('#', ...) do local v = select(i, ...) parts[#parts + 1] = type(v) == 'table' and v.k or v end "
      "return table.concat(parts, ',') end");
  facade.AddManager(Corvid::ManagerName::Lua, host.manager);
  // Count returns the number of arguments, then the arguments themselves. The list {7, 'x'} is
  // unpacked to two, hence "2,7,x". Unpacking goes one level deep: {{k = 1}} passes one table,
  // which Count shows by its k, hence "1,1".
  const std::pair<const char*, const char*> cases[] = {
      {"return U.CallMethod('HallManager', 'Count', {})", "ok:0"},
      {"return U.CallMethod('HallManager', 'Count')", "ok:0"},
      {"return U.CallMethod('HallManager', 'Count', {7, 'x'})", "ok:2,7,x"},
      {"return U.CallMethod('HallManager', 'Count', 7, 'x')", "ok:2,7,x"},
      {"return U.CallMethod('HallManager', 'Count', {{k = 1}})", "ok:1,1"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(host.Run(code), expected) << code;
  // The facade is shared by the whole process, so the manager is taken out again before its host
  // is destroyed.
  facade.RemoveManager(Corvid::ManagerName::Lua);
}

// Two appended handlers run in order with the table; a reset leaves only the new one, without a table.
TEST_F(UtilNodeScript, ClickHandlersAppendOrReplace) {
  // Each call of f notes its argument count and the first argument's name: "1:t" is one call with
  // the table, "0:nil" one without arguments. A node and its transform lead to the same handler
  // list, so one click is heard twice.
  Lua("heard = {} t = {name = 't'} "
      "function f(...) local a = ... heard[#heard + 1] = select('#', ...) .. ':' .. tostring(a and a.name) end "
      "U.AddClick(seat, f, false, t) U.AddClick(seat.transform, f, false, t)");
  Click(seat);
  EXPECT_EQ(host.Run("return table.concat(heard, ' ')"), "ok:1:t 1:t");
  // Passing true drops the two earlier handlers, so a single entry follows.
  Lua("heard = {} U.AddClick(seat, f, true, nil)");
  Click(seat);
  EXPECT_EQ(host.Run("return table.concat(heard, ' ')"), "ok:0:nil");
  // Emptying heard does not touch the handlers. The one set just before stays and this one is
  // appended, which makes two entries.
  Lua("heard = {} U.AddClick(seat, f, false)");  // the table left out
  Click(seat);
  EXPECT_EQ(host.Run("return table.concat(heard, ' ')"), "ok:0:nil 0:nil");

  // A failing handler is logged with its traceback and does not stop the next one.
  Lua("heard = {} U.AddClick(seat, function() error('boom') end, true) U.AddClick(seat, f, false)");
  // The failing handler replaced the earlier ones and f was added behind it, so the single entry
  // can come only from a call made after the error.
  Click(seat);
  EXPECT_EQ(host.Run("return table.concat(heard, ' ')"), "ok:0:nil");
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "boom")) << log.Dump();
  Lua("U.AddClick(nil, f, false)");  // no node: nothing
}

TEST_F(UtilNodeScript, TheRegistryTakesPathsBelowTheUiRootNodesAndTransforms) {
  // The rows share one registry and must stay in this order. Indexes count up from 0, and adding
  // desk again through its transform gives a new index, 2, for the same node. A failed add returns
  // -1. The position calls take an index or the node itself.
  const std::pair<const char*, const char*> cases[] = {
      {"return U.AddGameObject('Hall/Seat')", "ok:0"},
      {"return U.AddGameObject(desk)", "ok:1"},
      {"return U.AddGameObject(desk.transform)", "ok:2"},
      {"return U.GetGameObject(2) == desk", "ok:true"},
      {"return U.AddGameObject('Hall/Nothing')", "ok:-1"},
      {"return U.AddGameObject('Table')", "ok:-1"},  // not below the UI root
      {"return U.AddGameObject(nil)", "ok:-1"},
      {"return U.GetGameObject(-1)", "ok:nil"},
      {"return U.GetGameObject(9)", "ok:nil"},
      {"U.SetPosition(0, 1, 2, 3) return select('#', U.GetPosition(0))", "ok:3"},
      {"local x, y, z = U.GetPosition(0) return x .. ',' .. y .. ',' .. z", "ok:1,2,3"},
      {"U.SetLocalPosition(desk, 4, 5, 6) local x, y, z = U.GetLocalPosition(1) return x .. ',' .. y .. ',' .. z",
       "ok:4,5,6"},
      {"U.SetPosition(nil, 1, 1, 1) U.SetRotation(1, 0, 0, 90) U.Translate(desk, 1, 0, 0, 2) "
       "local x, y = U.GetPosition(1) return math.floor(x + 0.5) .. ',' .. math.floor(y + 0.5)",
       "ok:4,7"},
      {"U.ClearGameObject() local x, y, z = U.GetLocalPosition(0) return x .. ',' .. y .. ',' .. z", "ok:0,0,0"},
      {"return U.GetGameObject(0)", "ok:nil"},
  };
  // In the rotation row desk stands at 4,5,6 and is turned 90 degrees about z, so its own x axis
  // points along world y. Moving it by 1 * 2 along that axis gives 4 and 5 + 2 = 7. Adding 0.5
  // before floor rounds away the float error of the turn.
  for (const auto& [code, expected] : cases) EXPECT_EQ(host.Run(code), expected) << code;
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "path not exist Hall/Nothing")) << log.Dump();
  // Table exists as a root node, but a path given as text is looked up below the UI root, so it
  // counts as missing.
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "path not exist Table"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "GameObjectDic add obj is null"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "index => -1"));
}

TEST_F(UtilNodeScript, ALinearTweenRisesToExactlyItsEndWithinOneSecond) {
  // The tween runs from 0 to 10 in one second. The two completions show their order and number: 0
  // + 1, then times 10, is 10. In reverse they would leave 1, and a second round would leave 110.
  Lua("values = {} done = 0 "
      "tw = U.To(0, function(v) values[#values + 1] = v end, 10, 1, 1) "
      "tw:OnComplete(function() done = done + 1 end):OnComplete(function() done = done * 10 end)");
  host.Frames(5);  // quarter-second frames: the start, then four steps
  EXPECT_EQ(host.Run("return table.concat(values, ',')"), "ok:0,2.5,5,7.5,10");
  EXPECT_EQ(host.Run("return done"), "ok:10") << "the completions ran once, in order";
  EXPECT_EQ(host.Run("return tw.isPlaying"), "ok:false");
  // Further frames must not call the update function of an ended tween, so the count stays at
  // five.
  host.Frames(2);
  EXPECT_EQ(host.Run("return #values"), "ok:5");

  // The default ease, a kill from the script, and the update function let go once the tween ended.
  Lua("values = {} held = setmetatable({}, {__mode = 'k'}) "
      "local fn = function(v) values[#values + 1] = v end held[fn] = true tw = U.To(10, fn, 20, 1)");
  // Three frames are the start and two quarter-second steps, so half the time has passed.
  // Out-quadratic gives 1 - 0.5 * 0.5 = 0.75 of the way there, and 10 + 0.75 * 10 is 17.5.
  host.Frames(3);
  EXPECT_EQ(host.Run("return values[#values]"), "ok:17.5") << "out-quadratic, halfway";
  // The table has weak keys and the chunk's local is gone, so an entry that survives a collection
  // shows that the tween itself holds the function.
  EXPECT_EQ(host.Run("collectgarbage() return next(held) ~= nil"), "ok:true") << "held while it plays";
  Lua("tw:Kill() collectgarbage() collectgarbage()");
  EXPECT_EQ(host.Run("return next(held)"), "ok:nil") << "the script function is released";
  EXPECT_EQ(host.Run("return tw.isPlaying"), "ok:false");
  host.Frames(1);
  EXPECT_EQ(host.Run("return values[#values]"), "ok:17.5");
  EXPECT_NE(host.Run("U.To(0, nil, 1)").find("error:"), std::string::npos);
}

TEST_F(UtilNodeScript, NodeOperationsWorkFromScripts) {
  // The button and the clip are made here in C++, so that the listener can count clicks in a local
  // variable and the script rows have an animation to work on.
  auto* button = seat->AddComponent<kiln::ui::Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  desk->AddComponent<kiln::Animation>()->AddClip("Deal", 2);
  // These rows build on each other too. The particle system lasts 0.5 + 2 = 2.5 seconds, since its
  // lifetime of 1 is shorter than its duration. The form with a separate module name adds another
  // system, and making that one loop turns the length into -1. For the state, 1 plays and 0
  // pauses.
  const std::pair<const char*, const char*> cases[] = {
      {"return U.Child(kiln.Node.Find('UI_Hall'), 'Hall/Seat') == seat", "ok:true"},
      {"return U.Child(seat.transform, 'Nothing')", "ok:nil"},
      {"return U.Peer(seat, 'Seat') == seat", "ok:true"},
      {"return U.Peer(desk, 'Seat')", "ok:nil"},
      {"local p = U.AddComponent(desk, 'kiln.ParticleSystem') p.loop = false p.duration = 2 p.startDelay = 0.5 "
       "p.startLifetime = 1 return U.AddComponent(desk, 'kiln.ParticleSystem') == p",
       "ok:true"},
      {"return U.ParticleSystemLength(desk.transform)", "ok:2.5"},
      {"U.AddComponent(desk, 'kiln', 'ParticleSystem').loop = true return U.ParticleSystemLength(desk)", "ok:-1"},
      {"U.SetParticleState(desk, 1) U.SetParticleState(desk, 0) return desk:GetComponent('kiln.ParticleSystem').isPaused", "ok:true"},
      {"U.SetParticleSpeed(desk, 2) return desk:GetComponent('kiln.ParticleSystem').simulationSpeed", "ok:2"},
      {"return U.GetChildSkeleton(desk)", "ok:nil"},
      {"U.AddComponent(seat, 'kiln.SkeletonAnimation').animationName = 'idle' "
       "return U.GetChildSkeleton(kiln.Node.Find('UI_Hall')).animationName",
       "ok:idle"},
      {"U.SendMessage(seat, 'OnClick') U.SendMessage(seat, 'Nobody', 'x') return 1", "ok:1"},
      {"U.SetButtonState(seat, false) U.SendMessage(seat, 'OnClick') U.SetButtonState(seat, true) return 1", "ok:1"},
      {"U.SetAllChildrenLay(kiln.Node.Find('UI_Hall'), 5) return seat.layer", "ok:5"},
      {"U.SetLocalScale(seat, 3) return 1", "ok:1"},
      {"local a = desk:GetComponent('kiln.Animation') a:Play('Deal') a:GetState('Deal').time = 1 "
       "U.SetAnimationSpeed(a, 'Deal', 0.5) U.ResetAnimationTime(a, 'Deal') "
       "return a:GetState('Deal').time .. ',' .. a:GetState('Deal').speed",
       "ok:0,0.5"},
      {"U.SetAnimationSpeed(nil, 'Deal', 1) U.ResetAnimationTime(nil, 'Deal') return 1", "ok:1"},
      {"U.ClearChild(kiln.Node.Find('UI_Hall/Hall')) return seat.name", "ok:Seat"},  // destroyed at the frame's end
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(host.Run(code), expected) << code;
  // OnClick was sent twice, once while the button was enabled and once between disabling and
  // enabling it, so just the first may count.
  EXPECT_EQ(clicks, 1) << "the disabled button took no click";
  // One number sets the scale on all three axes. This has to be read before the next frame,
  // because ClearChild has already marked the seat for destruction.
  EXPECT_EQ(seat->transform()->localScale(), (kiln::Vector3{3, 3, 3}));
  // Destruction waits for the end of the frame. That is why the last row could still read the
  // seat's name, while the lookup after this frame finds nothing.
  host.Frames(1);
  EXPECT_EQ(host.Run("return kiln.Node.Find('UI_Hall/Hall/Seat')"), "ok:nil");

  const std::pair<const char*, const char*> errors[] = {
      {"U.SetLocalScale(nil, 2)", "SetLocalScale: the node is missing"},
      {"U.AddComponent(desk, 'NoSuchClass')", "no component class is named NoSuchClass"},
      {"U.Child({}, 'Seat')", "kiln.Object expected"},
  };
  // A thrown error reaches the caller as text. The prefix is checked apart from the fragment, so a
  // normal result that happens to contain the words does not pass.
  for (const auto& [code, fragment] : errors) {
    const std::string result = host.Run(code);
    EXPECT_EQ(result.rfind("error:", 0), 0u) << code << " -> " << result;
    EXPECT_NE(result.find(fragment), std::string::npos) << code << " -> " << result;
  }
}

}  // namespace
}  // namespace corvid::test
