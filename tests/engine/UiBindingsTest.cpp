/*
 * Drives UI components from scripts and checks the outcome on both sides: what the script returns
 * or records, and what the C++ component then holds. The fixture builds a small node tree, starts
 * the script host and leaves the globals heard, box and ok for later scripts, whose listeners
 * append to heard. Clicks are replayed through an input timeline in the next frame, or made by the
 * script itself. Results come back as text, with "ok:" before a returned value and "error:" before
 * a failure.
 */
#include <gtest/gtest.h>

#include "app/ShellRegistration.h"
#include "engine/InputTimeline.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Root.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

using kiln::ui::Button, kiln::ui::Label, kiln::ui::ScrollBar, kiln::ui::Slider;

// Tree: Box holds OK (a button with a Caption label below it) and Progress (a slider). The raw
// pointers let tests check the C++ side of what a script changed.
class UiBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();  // scripts find the widgets by their registered names
    kiln::Node* box = kiln::Node::Create("Box");
    kiln::Node* ok = kiln::Node::Create("OK", box);
    button = ok->AddComponent<Button>();
    caption = kiln::Node::Create("Caption", ok)->AddComponent<Label>();
    slider = kiln::Node::Create("Progress", box)->AddComponent<Slider>();
    ASSERT_TRUE(host.Start());
    // These are globals on purpose: each later Run is a separate script that still needs them. The
    // nodes must exist by now, since the lookups happen here.
    ASSERT_EQ(host.Run("heard = {} box = kiln.Node.Find('Box') "
                       "ok = kiln.Node.Find('Box/OK'):GetComponent('kiln.ui.Button')"),
              "ok:nil");
  }
  // A click as the input timeline sends it, in the next frame.
  void ClickOk() {
    // The line must name the frame about to run: with frameCount() at 3 it reads "frame": 4, and
    // Frames(1) then reaches it.
    auto timeline = kiln::InputTimeline::Parse("{\"frame\": " + std::to_string(host.engine.time().frameCount() + 1) +
                                               ", \"click\": \"Box/OK\"}");
    host.engine.SetFrameHook([&](kiln::Engine& e) { timeline.Apply(e); });
    host.Frames(1);
    // The hook holds a reference to the local timeline, so it has to go before this function
    // returns.
    host.engine.SetFrameHook(nullptr);
  }
  // Joins the entries with spaces; an empty list gives just "ok:".
  std::string Heard() { return host.Run("return table.concat(heard, ' ')"); }

  LogCapture log;
  ScriptHost host;
  Button* button = nullptr;
  Label* caption = nullptr;
  Slider* slider = nullptr;
};

TEST_F(UiBindings, ScriptListenersHearClicksInOrder) {
  ASSERT_EQ(host.Run("ok:AddListener(function() heard[#heard + 1] = 'first' end) "
                     "ok:AddListener(function() error('listener broke') end) "
                     "ok:AddListener(function() heard[#heard + 1] = 'third' end) "
                     "return ok.listenerCount"),
            "ok:3");
  ClickOk();
  EXPECT_EQ(Heard(), "ok:first third") << "a failing listener does not stop the ones after it";
  // The error is not lost: it ends up in the log.
  EXPECT_NE(log.Count("listener broke"), 0u) << log.Dump();

  // Not interactable: input is refused, a script's own Click still runs them.
  ASSERT_EQ(host.Run("heard = {} ok.interactable = false"), "ok:nil");
  EXPECT_FALSE(button->interactable);
  ClickOk();
  EXPECT_EQ(Heard(), "ok:");
  ASSERT_EQ(host.Run("ok:Click()"), "ok:nil");
  EXPECT_EQ(Heard(), "ok:first third");

  // Replacing the handlers, as a reused message box does.
  ASSERT_EQ(host.Run("heard = {} ok.interactable = true ok:RemoveAllListeners() "
                     "ok:AddListener(function() heard[#heard + 1] = 'replaced' end)"),
            "ok:nil");
  ClickOk();
  EXPECT_EQ(Heard(), "ok:replaced");
  EXPECT_EQ(button->listenerCount(), 1u);

  // A rejected listener raises an error in the script, for nil as well as for a value of the wrong
  // type.
  EXPECT_NE(host.Run("ok:AddListener(nil)").find("a function is expected"), std::string::npos);
  EXPECT_NE(host.Run("ok:AddListener(42)").find("error:"), std::string::npos);
}

TEST_F(UiBindings, ScriptsSetLabelsAndSliders) {
  // The label sits two levels below box, so the search goes deeper than direct children. Progress
  // has no label below it and gives nil.
  EXPECT_EQ(host.Run("local label = kiln.ui.Label.FindUnder(box) label.text = 'Retry' "
                     "return kiln.ui.Label.FindUnder(kiln.Node.Find('Box/OK')).text"),
            "ok:Retry");
  EXPECT_EQ(caption->text, "Retry");
  EXPECT_EQ(host.Run("return kiln.ui.Label.FindUnder(kiln.Node.Find('Box/Progress'))"), "ok:nil");

  // 5 is clamped to the starting maximum of 1. Raising minValue to 100 then pulls the value up
  // from 1 to 100, which is (100 - 100) / (200 - 100) = 0 normalized. maxValue goes first so that
  // the minimum does not pass it.
  EXPECT_EQ(host.Run("local s = box.transform:Find('Progress').node:GetComponent('kiln.ui.Slider') "
                     "s.value = 5 local high = s.value "
                     "s.maxValue = 200 s.minValue = 100 "
                     "return high .. ' ' .. s.value .. ' ' .. s.normalizedValue"),
            "ok:1 100 0");
  EXPECT_EQ(slider->value, 100);
  EXPECT_EQ(slider->minValue, 100);
}

// A script that kept the button past its destruction gets a clear error, and nothing is called.
TEST_F(UiBindings, DestroyedButtonRaisesInsteadOfClicking) {
  ASSERT_EQ(host.Run("ok:AddListener(function() heard[#heard + 1] = 'late' end)"), "ok:nil");
  kiln::Destroy(button->node());
  // Lets the destruction finish before the script uses the reference it kept; button is not used
  // from here on.
  host.Frames(1);
  EXPECT_NE(host.Run("ok:Click()").find("error:"), std::string::npos);
  EXPECT_EQ(Heard(), "ok:");
}

// Box becomes a UI root seen by a camera: one unit a pixel, the button's centre at the screen's centre.
TEST_F(UiBindings, ScriptsSetWidgetsAndHookPointerEvents) {
  kiln::Node* box = button->node()->parent();
  box->AddComponent<kiln::ui::Root>();
  kiln::Node::Create("Camera", box)->AddComponent<kiln::ui::Camera>();
  auto* bar = kiln::Node::Create("Bar", box)->AddComponent<ScrollBar>();
  bar->transform()->SetLocalPosition({0, 200, 0});
  slider->transform()->SetLocalPosition({0, -200, 0});  // out of the way: it would be over the button
  // With pivotX 0 the rectangle starts at the node's x, while the untouched vertical pivot stays
  // in the middle: y = 0 - 20 / 2 = -10.
  ASSERT_EQ(host.Run("ok.width = 40 ok.height = 20 ok.pivotX = 0 ok.color = {r = 1, g = 0, b = 0, a = 0.5} "
                     "local x, y, w, h = ok:GetRect() local c = ok.color "
                     "return c.r .. ',' .. c.a .. ' ' .. x .. ' ' .. y .. ' ' .. w .. ' ' .. h .. ' ' .. "
                     "tostring(ok.raycastTarget)"),
            "ok:1,0.5 0 -10 40 20 true");
  EXPECT_EQ(button->color, (kiln::Color{1, 0, 0, 0.5f}));
  // The message names the component, the field and both types, so a script author can find the bad
  // assignment.
  EXPECT_EQ(host.Run("ok.color = 'red'"), "error:test:1: cannot set kiln.ui.Button.color: Color expected, got string");
  // The centre of the screen is (640, 360), so (650, 365) lies 10 units right of it and 5 above.
  EXPECT_EQ(host.Run("local c = box.transform:Find('Camera').node:GetComponent('kiln.ui.Camera') "
                     "local x, y = c:ScreenToUi(650, 365) return x .. ' ' .. y"),
            "ok:10 5");

  // Setting a hook to nil removes it, and a second Get for the same node hands back the same
  // listener.
  ASSERT_EQ(host.Run("local l = kiln.ui.EventListener.Get(kiln.Node.Find('Box/OK')) "
                     "l:SetOnClick(function(n) heard[#heard + 1] = 'click ' .. n.name end) "
                     "l:SetOnPress(function(n, down) heard[#heard + 1] = (down and 'press ' or 'release ') .. n.name end) "
                     "l:SetOnPress(nil) "
                     "return kiln.ui.EventListener.Get(kiln.Node.Find('Box/OK')) == l"),
            "ok:true");
  // Unlike ClickOk, this click names a point and has to find the button: (650, 360) is UI (10, 0),
  // inside its 0..40 by -10..10.
  auto timeline = kiln::InputTimeline::Parse("{\"frame\": " + std::to_string(host.engine.time().frameCount() + 1) +
                                             ", \"click\": {\"x\": 650, \"y\": 360}}");
  host.engine.SetFrameHook([&](kiln::Engine& e) { timeline.Apply(e); });
  host.Frames(1);
  host.engine.SetFrameHook(nullptr);
  EXPECT_EQ(Heard(), "ok:click OK") << "the press hook was cleared";

  // Three assignments give two rounds of calls: the second 0.5 changes nothing, and 7 is clamped
  // to 1.
  ASSERT_EQ(host.Run("heard = {} bar = box.transform:Find('Bar').node:GetComponent('kiln.ui.ScrollBar') "
                     "bar:AddOnChange(function() heard[#heard + 1] = 'a' .. bar.value end) "
                     "bar:AddOnChange(function() heard[#heard + 1] = 'b' end) "
                     "bar.value = 0.5 bar.value = 0.5 bar.value = 7 "
                     "return bar.onChangeCount"),
            "ok:2");
  EXPECT_EQ(Heard(), "ok:a0.5 b a1 b");
  EXPECT_EQ(bar->value(), 1);
  // The value does change here, from 1 to 0, so the silence comes from the cleared callbacks.
  ASSERT_EQ(host.Run("heard = {} bar:ClearOnChange() bar.value = 0 return bar.onChangeCount"), "ok:0");
  EXPECT_EQ(Heard(), "ok:");
}

}  // namespace
}  // namespace corvid::test
