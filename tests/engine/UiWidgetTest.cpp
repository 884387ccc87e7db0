/*
 * Exercises the button, slider and label widgets, some built from scene text and some attached to
 * nodes or constructed by hand. Scene tests load a dialog, find its nodes by path and read the
 * fields back; button tests then drive clicks through the input timeline, a message or a direct
 * call. Listeners record into locals captured by reference, so the order and number of calls can
 * be compared at the end. Slider arithmetic needs no engine and runs on bare objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/InputTimeline.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/TestSupport.h"

namespace kiln::ui {
namespace {

using testing::ElementsAre;

class UiWidgetTest : public testing::Test {
 protected:
  // Scene text refers to components by type name, such as kiln.ui.Label, so the types are
  // registered before a test body loads any.
  void SetUp() override { RegisterUiComponents(); }
  // Declared before the engine, so it is constructed first and destroyed last, and spans the
  // engine's whole life.
  test::LogCapture logs;
  Engine engine{test::VirtualClock(4)};
};

constexpr const char* kDialog = R"({"name": "Dialog", "nodes": [
  {"name": "Canvas", "children": [
    {"name": "Box", "children": [
      {"name": "Title", "components": [{"type": "kiln.ui.Label", "fields": {"text": "Update"}}]},
      {"name": "OK", "components": [{"type": "kiln.ui.Button"}],
       "children": [{"name": "Text", "components": [{"type": "kiln.ui.Label", "fields": {"text": "OK"}}]}]},
      {"name": "Retry", "components": [{"type": "kiln.ui.Button", "fields": {"interactable": false}}]},
      {"name": "Progress", "components": [{"type": "kiln.ui.Slider", "fields": {"value": 30, "minValue": 20, "maxValue": 40}}]},
      {"name": "Over", "components": [{"type": "kiln.ui.Slider", "fields": {"value": 7, "maxValue": 2}}]}
    ]}
  ]}
]})";

TEST_F(UiWidgetTest, SceneFileBuildsWidgetsWithTheirFields) {
  engine.scenes().LoadSceneFromText(kDialog, "dialog.kiln", LoadSceneMode::Single);
  Node* box = engine.Find("Canvas/Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FindChild("Title")->GetComponent<Label>()->text, "Update");
  EXPECT_TRUE(box->FindChild("OK")->GetComponent<Button>()->interactable) << "interactable defaults to true";
  EXPECT_FALSE(box->FindChild("Retry")->GetComponent<Button>()->interactable);
  // Fields arrive in file order: the value is clamped only once the range is known.
  auto* progress = box->FindChild("Progress")->GetComponent<Slider>();
  EXPECT_EQ(progress->value, 30);
  // (30 - 20) / (40 - 20) is exactly 0.5 in binary, so a plain equality check holds.
  EXPECT_EQ(progress->normalizedValue(), 0.5f);
  // Over names its value, 7, before its maximum, 2, and still ends at 2.
  EXPECT_EQ(box->FindChild("Over")->GetComponent<Slider>()->value, 2);

  // A misspelt field name, "txt" for "text", has to fail the load with an exception, not pass
  // unnoticed.
  EXPECT_THROW(
      engine.scenes().LoadSceneFromText(
          R"({"name": "Bad", "nodes": [{"name": "L", "components": [{"type": "kiln.ui.Label", "fields": {"txt": "x"}}]}]})",
          "bad.kiln", LoadSceneMode::Single),
      std::runtime_error);
}

// The input timeline's click reaches the button's OnClick by its path; the listeners run once, in order.
TEST_F(UiWidgetTest, TimelineClickRunsTheListenersOnceInOrder) {
  engine.scenes().LoadSceneFromText(kDialog, "dialog.kiln", LoadSceneMode::Single);
  auto* ok = engine.Find("Canvas/Box/OK")->GetComponent<Button>();
  std::vector<std::string> heard;
  ok->AddListener([&] { heard.push_back("first@" + std::to_string(engine.time().frameCount())); });
  ok->AddListener([&] { heard.push_back("second@" + std::to_string(engine.time().frameCount())); });
  ok->AddListener(nullptr);  // an empty function is no listener
  EXPECT_EQ(ok->listenerCount(), 2u);
  auto timeline = InputTimeline::Parse(R"({"frame": 2, "click": "Canvas/Box/OK"}
{"frame": 3, "click": "Canvas/Box/Retry"})");
  // The hook holds the timeline by reference, so the timeline must stay alive until Run returns.
  engine.SetFrameHook([&](Engine& e) { timeline.Apply(e); });
  // The run goes on past the click at frame 2, so a click delivered twice would add more entries
  // to heard.
  engine.Run(5, std::nullopt);
  EXPECT_THAT(heard, ElementsAre("first@2", "second@2"));
}

// One way to make a button refuse input. setUp receives both the button's node and its parent,
// because hiding either must have the same effect.
struct Refusal {
  const char* name;
  std::function<void(Node& button, Node& parent)> setUp;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
// WithParamInterface adds only GetParam; testing::Test already comes in through UiWidgetTest, and
// a second copy of that base would be ambiguous.
class ButtonRefusal : public UiWidgetTest, public testing::WithParamInterface<Refusal> {};

// OnClick (what input sends) is refused; Click (a programmatic press) still runs the listeners.
TEST_P(ButtonRefusal, IgnoresInputClicks) {
  Node* parent = Node::Create("Panel");
  Node* node = Node::Create("Button", parent);
  auto* button = node->AddComponent<Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  // The baseline: the message finds its receiver and counts one click before setUp runs, so a
  // count that stays at 1 afterwards is due to the refusal.
  ASSERT_TRUE(node->SendMessage("OnClick"));
  ASSERT_EQ(clicks, 1);
  GetParam().setUp(*node, *parent);
  node->SendMessage("OnClick");
  EXPECT_EQ(clicks, 1);
  button->Click();
  EXPECT_EQ(clicks, 2);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of characters valid in an identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonRefusal,
    testing::Values(Refusal{"NotInteractable", [](Node& b, Node&) { b.GetComponent<Button>()->interactable = false; }},
                    Refusal{"Hidden", [](Node& b, Node&) { b.SetActive(false); }},
                    Refusal{"ParentHidden", [](Node&, Node& p) { p.SetActive(false); }},
                    Refusal{"Disabled", [](Node& b, Node&) { b.GetComponent<Button>()->SetEnabled(false); }},
                    Refusal{"DisabledState",
                            [](Node& b, Node&) { b.GetComponent<Button>()->SetState(Button::State::Disabled); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A listener that replaces the handlers (as a message box reused for another question does) changes the next
// click, not the one under way.
TEST_F(UiWidgetTest, ListenersReplacedDuringAClickApplyFromTheNextOne) {
  auto* button = Node::Create("Button")->AddComponent<Button>();
  std::vector<std::string> heard;
  button->AddListener([&] {
    heard.push_back("old1");
    // This drops the listener that is running, yet the next line still uses its captures and old2
    // is still due, so a click cannot depend on the live list staying unchanged.
    button->RemoveAllListeners();
    button->AddListener([&] { heard.push_back("new"); });
  });
  button->AddListener([&] { heard.push_back("old2"); });
  button->Click();
  // The first click gives old1 and old2; by now only the replacement is registered, so this one
  // adds a single "new".
  button->Click();
  EXPECT_THAT(heard, ElementsAre("old1", "old2", "new"));
}

// The table fills these by position: {20, 40, 10, 20} sets 10 on a range of 20 to 40 and expects
// 20.
struct Clamp {
  float min, max, set, expected;
};
void PrintTo(const Clamp& c, std::ostream* os) { *os << c.set << " into [" << c.min << ", " << c.max << "]"; }
class SliderClamp : public testing::TestWithParam<Clamp> {};

TEST_P(SliderClamp, KeepsTheValueInRange) {
  Slider slider;
  // The range goes straight into the fields, which leaves SetValue as the only setter under test.
  slider.minValue = GetParam().min;
  slider.maxValue = GetParam().max;
  slider.SetValue(GetParam().set);
  EXPECT_EQ(slider.value, GetParam().expected);
}

// In the backwards case the bounds 10 and 2 act as 2 to 10, so 20 comes down to 10. In the NaN
// case the expected 0 is what the new slider already held; a stored NaN would fail, as NaN equals
// nothing.
INSTANTIATE_TEST_SUITE_P(Table, SliderClamp,
                         testing::Values(Clamp{0, 1, 0.25f, 0.25f}, Clamp{0, 1, -3, 0}, Clamp{0, 1, 1.5f, 1},
                                         Clamp{20, 40, 10, 20}, Clamp{20, 40, 41, 40},
                                         Clamp{10, 2, 20, 10},   // a range given backwards still bounds it
                                         Clamp{0, 1, NAN, 0}));  // NaN leaves the value

TEST(Slider, ChangingTheRangeReclampsAndNormalizes) {
  Slider slider;
  slider.SetValue(0.8f);
  slider.SetMaxValue(0.5f);
  EXPECT_EQ(slider.value, 0.5f);
  slider.SetMinValue(0.6f);  // now backwards: [0.5, 0.6]
  EXPECT_EQ(slider.value, 0.5f);
  // Lowering the minimum first puts the range in order again; with the maximum at 2, a value of
  // 0.5 then normalizes to 0.5 / 2 = 0.25.
  slider.SetMinValue(0);
  slider.SetMaxValue(2);
  slider.SetValue(0.5f);
  EXPECT_EQ(slider.normalizedValue(), 0.25f);
  // Both ends are now 0, so dividing by the range's width would divide by zero; the result is
  // defined as 0.
  slider.SetMaxValue(0);
  EXPECT_EQ(slider.normalizedValue(), 0) << "an empty range";
}

TEST_F(UiWidgetTest, FindLabelUnderSearchesDepthFirstIncludingHiddenNodes) {
  Node* root = Node::Create("Root");
  Node* a = Node::Create("A", root);
  Node* a1 = Node::Create("A1", a);
  Node* b = Node::Create("B", root);
  EXPECT_EQ(FindLabelUnder(*root), nullptr);
  // B gets its label before A1 does, so the search result below follows the tree's order and not
  // the order in which labels were added.
  auto* second = b->AddComponent<Label>();
  auto* deep = a1->AddComponent<Label>();
  a1->SetActive(false);
  EXPECT_EQ(FindLabelUnder(*root), deep) << "A's subtree comes before B, hidden or not";
  EXPECT_EQ(FindLabelUnder(*b), second);
  // The starting node is searched too, ahead of its descendants.
  auto* own = root->AddComponent<Label>();
  EXPECT_EQ(FindLabelUnder(*root), own);
  EXPECT_EQ(FindLabelUnder(*Node::Create("Empty")), nullptr);
}

}  // namespace
}  // namespace kiln::ui
