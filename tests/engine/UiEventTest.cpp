#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/InputTimeline.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln::ui {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A 400x200 screen at two pixels a UI unit. Screen points: Left covers x 100..200 and y 70..130 (its
// centre is 150, 100), Right x 200..300; Bar is a horizontal scroll bar of 100 units (200 pixels) along the
// bottom whose thumb is half of it, so that it travels 50 units.
constexpr const char* kScreen = R"({"name": "Screen", "nodes": [
  {"name": "UI_Hall", "components": [{"type": "kiln.ui.Root", "fields": {"manualHeight": 100}}], "children": [
    {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
    {"name": "Left", "position": [-25, 0, 0], "components": [{"type": "kiln.ui.Button", "fields": {"width": 50, "height": 30}}]},
    {"name": "Right", "position": [25, 0, 0], "components": [{"type": "kiln.ui.Widget", "fields": {"width": 50, "height": 30}}]},
    {"name": "Bar", "position": [0, -40, 0],
     "components": [{"type": "kiln.ui.ScrollBar", "fields": {"width": 100, "height": 10, "barSize": 0.5}}]}
  ]}
]})";

class UiEventTest : public testing::Test {
 protected:
  UiEventTest() {
    RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kScreen, "screen.kiln", LoadSceneMode::Single);
    for (const char* name : {"Left", "Right", "Bar"}) Listen(engine.Find(std::string("UI_Hall/") + name));
    engine.SetFrameHook([this](Engine& e) {
      if (auto it = inputs.find(e.time().frameCount()); it != inputs.end()) it->second(e.input());
    });
  }
  static EngineOptions Options() {
    EngineOptions options = test::VirtualClock(4);
    options.screenWidth = 400;
    options.screenHeight = 200;
    return options;
  }
  // Records the node's events as "frame:Name:event".
  void Listen(Node* node) {
    auto& listener = EventListener::Get(*node);
    const auto note = [this](Node& n, const std::string& what) {
      heard.push_back(std::to_string(engine.time().frameCount()) + ":" + n.name() + ":" + what);
    };
    listener.onClick = [note](Node& n) { note(n, "click"); };
    listener.onPress = [note](Node& n, bool pressed) { note(n, pressed ? "press" : "release"); };
    listener.onDrag = [note](Node& n, Vector2 d) {
      note(n, "drag " + std::to_string(static_cast<int>(d.x)) + "," + std::to_string(static_cast<int>(d.y)));
    };
    listener.onDragEnd = [note](Node& n) { note(n, "dragEnd"); };
  }
  void Mouse(int64_t frame, bool down, float x, float y) {
    inputs[frame] = [=](Input& in) { in.SetMouse(0, down, x, y); };
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine.RunFrame();
  }

  test::LogCapture logs;
  Engine engine{Options()};
  std::map<int64_t, std::function<void(Input&)>> inputs;
  std::vector<std::string> heard;
};

TEST_F(UiEventTest, PressAndReleaseOverTheWidgetIsAClick) {
  int clicks = 0;
  engine.Find("UI_Hall/Left")->GetComponent<Button>()->AddListener([&] { ++clicks; });
  Mouse(2, true, 150, 100);
  inputs[3] = [](Input& in) { in.SetMouse(1, false, 153, 102); };  // moved, within the threshold
  Mouse(4, false, 153, 102);
  // Pressed and released within one frame.
  inputs[5] = [](Input& in) {
    in.SetMouse(0, true, 250, 100);
    in.SetMouse(0, false, 250, 100);
  };
  Run(6);
  EXPECT_THAT(heard, ElementsAre("2:Left:press", "4:Left:release", "4:Left:click", "5:Right:press", "5:Right:release",
                                 "5:Right:click"));
  EXPECT_EQ(clicks, 1) << "the button's own listeners hear the click";

  // A button that is not interactable hears the press but takes no click; its listener hook still does.
  engine.Find("UI_Hall/Left")->GetComponent<Button>()->interactable = false;
  heard.clear();
  Mouse(7, true, 150, 100);
  Mouse(8, false, 150, 100);
  Run(3);
  EXPECT_THAT(heard, ElementsAre("7:Left:press", "8:Left:release", "8:Left:click"));
  EXPECT_EQ(clicks, 1);
}

// Drag steps go to the pressed widget, in UI units, also once the pointer has left it; the release after a
// drag is no click, even over the widget.
TEST_F(UiEventTest, ADragStaysWithThePressedWidgetAndEndsWithoutAClick) {
  Mouse(2, true, 150, 100);
  Mouse(3, true, 170, 104);  // 20 pixels: past the threshold, 10 and 2 units
  Mouse(4, true, 250, 100);  // over Right now
  Mouse(5, true, 250, 100);  // no movement, no step
  Mouse(6, false, 160, 100);  // back over Left, moved on the way
  Run(7);
  EXPECT_THAT(heard, ElementsAre("2:Left:press", "3:Left:drag 10,2", "4:Left:drag 40,-2", "6:Left:drag -45,0",
                                 "6:Left:dragEnd", "6:Left:release"));
}

TEST_F(UiEventTest, APressedNodeDestroyedBeforeTheReleaseHearsNothingMore) {
  Mouse(2, true, 150, 100);
  inputs[3] = [this](Input& in) {
    in.SetMouse(0, true, 200, 100);
    Destroy(engine.Find("UI_Hall/Left"));  // destroyed in this frame, before its drag step
  };
  Mouse(4, true, 260, 100);
  Mouse(5, false, 150, 100);
  Run(6);
  EXPECT_THAT(heard, ElementsAre("2:Left:press"));

  // The same when a hook destroys its own node: nothing after it reaches the node, nothing crashes.
  heard.clear();
  Node* right = engine.Find("UI_Hall/Right");
  EventListener::Get(*right).onPress = [&](Node& n, bool) {
    heard.push_back("Right:press, destroying");
    Destroy(&n);
  };
  Mouse(7, true, 250, 100);
  Mouse(8, false, 250, 100);
  Run(3);
  EXPECT_THAT(heard, ElementsAre("Right:press, destroying"));
}

TEST_F(UiEventTest, TwoFingersPressAndDragTheirOwnWidgetsAtOnce) {
  const auto touch = [](int id, float x, float y, TouchPhase phase) {
    Touch t;
    t.fingerId = id;
    t.x = x;
    t.y = y;
    t.phase = phase;
    return t;
  };
  inputs[2] = [&](Input& in) {
    in.SetTouches({touch(3, 150, 100, TouchPhase::Began), touch(7, 250, 100, TouchPhase::Began)});
  };
  inputs[3] = [&](Input& in) {
    in.SetTouches({touch(3, 150, 100, TouchPhase::Stationary), touch(7, 290, 80, TouchPhase::Moved)});
  };
  inputs[4] = [&](Input& in) {
    in.SetTouches({touch(3, 152, 100, TouchPhase::Ended), touch(7, 290, 80, TouchPhase::Ended)});
  };
  // A finger that goes without ending is canceled: released, no click.
  inputs[6] = [&](Input& in) { in.SetTouches({touch(1, 150, 100, TouchPhase::Began)}); };
  inputs[7] = [&](Input& in) { in.SetTouches({}); };
  Run(8);
  EXPECT_THAT(heard, ElementsAre("2:Left:press", "2:Right:press", "3:Right:drag 20,-10", "4:Left:release",
                                 "4:Left:click", "4:Right:dragEnd", "4:Right:release", "6:Left:press",
                                 "7:Left:release"));
}

TEST_F(UiEventTest, ScrollBarValueFollowsDragsAndCallsItsCallbacksInOrder) {
  auto* bar = engine.Find("UI_Hall/Bar")->GetComponent<ScrollBar>();
  std::vector<std::string> changes;
  bar->AddOnChange([&] { changes.push_back("first " + std::to_string(bar->value())); });
  bar->AddOnChange([&] { changes.push_back("second"); });
  bar->AddOnChange(nullptr);
  EXPECT_EQ(bar->onChangeCount(), 2u);

  Mouse(2, true, 200, 20);
  Mouse(3, true, 220, 20);  // 10 units of the 50 it travels
  Mouse(4, true, 400, 20);  // far past the end
  Mouse(5, false, 400, 20);
  Run(6);
  EXPECT_THAT(changes, ElementsAre("first 0.200000", "second", "first 1.000000", "second"));
  EXPECT_EQ(bar->value(), 1);

  changes.clear();
  bar->SetValue(1);  // unchanged: no call
  bar->SetValue(NAN);
  bar->SetValue(-3);
  EXPECT_THAT(changes, ElementsAre("first 0.000000", "second"));
  bar->ClearOnChange();
  bar->SetValue(0.5f);
  EXPECT_THAT(changes, ElementsAre("first 0.000000", "second"));
  EXPECT_EQ(bar->value(), 0.5f);
}

// A click at a screen point is a press and a release through the events in the frame its line is due; a
// click by path reaches the pointer handlers (the listener's hook among them) and the components that
// answer "OnClick".
TEST_F(UiEventTest, TimelineClicksAtPointsAndByPath) {
  test::Probe::Register();
  test::Probe::Log().clear();
  auto* probe = engine.Find("UI_Hall/Right")->AddComponent<test::Probe>();
  probe->label = "probe";
  auto timeline = InputTimeline::Parse(R"({"frame": 2, "click": {"x": 150, "y": 100}}
{"frame": 3, "click": {"x": 5, "y": 5}}
{"frame": 4, "click": "UI_Hall/Right"})");
  engine.SetFrameHook([&](Engine& e) { timeline.Apply(e); });
  Run(5);
  EXPECT_THAT(heard, ElementsAre("2:Left:press", "2:Left:release", "2:Left:click", "4:Right:click"));
  EXPECT_THAT(test::Probe::Log(), testing::Contains("probe:OnClick"));
  EXPECT_FALSE(engine.input().GetMouseButton(0)) << "the mouse itself is left alone";
}

// Touches replayed from a timeline drag the scroll bar's thumb as a finger would.
TEST_F(UiEventTest, TimelineTouchesDragLikeAFinger) {
  auto timeline = InputTimeline::Parse(R"({"frame": 2, "touches": [{"id": 3, "x": 150, "y": 20, "phase": "began"}]}
{"frame": 3, "touches": [{"id": 3, "x": 190, "y": 20, "phase": "moved"}]}
{"frame": 4, "touches": [{"id": 3, "x": 190, "y": 20, "phase": "ended"}]})");
  engine.SetFrameHook([&](Engine& e) { timeline.Apply(e); });
  auto* bar = engine.Find("UI_Hall/Bar")->GetComponent<ScrollBar>();
  Run(6);
  EXPECT_THAT(heard, ElementsAre("2:Bar:press", "3:Bar:drag 20,0", "4:Bar:dragEnd", "4:Bar:release"));
  EXPECT_FLOAT_EQ(bar->value(), 20.0f / 50.0f) << "20 of the thumb's 50 units of travel";
}

}  // namespace
}  // namespace kiln::ui
