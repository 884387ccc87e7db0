/*
 * Asks which widget lies under a screen point, using a scene whose overlaps, clip rectangle,
 * scaling and pivots are laid out so that each answer can be worked out by hand. A point passes
 * through a camera into UI units, and the candidates there are ranked by camera depth, then panel
 * depth, then widget depth, then order in the scene. Tests change the components and ask again,
 * mostly without running a frame in between. The last test checks that the fields behind these
 * answers survive loading from scene text and copying.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/NodeCopy.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/HitTest.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/Widget.h"
#include "tests/engine/TestSupport.h"

namespace kiln::ui {
namespace {

// A 400x200 screen showing 100 UI units of height: two pixels a unit, UI (0, 0) at the screen's centre.
// Back (depth 0) holds a big button with two small widgets over it and a label that the pointer looks
// through; Front (depth 1) draws a badge over the button although the badge's own depth is lower; List clips
// its rows to 40x20 around its centre; Scaled doubles its widget.
constexpr const char* kHall = R"({"name": "Hall", "nodes": [
  {"name": "UI_Hall", "components": [{"type": "kiln.ui.Root", "fields": {"manualHeight": 100}}], "children": [
    {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
    {"name": "Back", "components": [{"type": "kiln.ui.Panel"}], "children": [
      {"name": "Big", "components": [{"type": "kiln.ui.Button", "fields": {"width": 100, "height": 60}}]},
      {"name": "Over", "position": [10, 0, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": 2}}]},
      {"name": "Late", "position": [10, 0, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": 2}}]},
      {"name": "Caption", "position": [10, 0, 0],
       "components": [{"type": "kiln.ui.Label", "fields": {"width": 40, "height": 40, "depth": 9, "text": "Go"}}]},
      {"name": "Corner", "position": [60, 30, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 10, "height": 10, "pivotX": 0, "pivotY": 0}}]}
    ]},
    {"name": "Front", "position": [40, 0, 0], "components": [{"type": "kiln.ui.Panel", "fields": {"depth": 1}}],
     "children": [
      {"name": "Badge", "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": -5}}]}
    ]},
    {"name": "List", "position": [-70, 0, 0],
     "components": [{"type": "kiln.ui.Panel", "fields": {"depth": 2, "clipping": true, "clipX": 0, "clipY": 0,
                                                          "clipWidth": 40, "clipHeight": 20}}],
     "children": [
      {"name": "Row1", "position": [0, 5, 0], "components": [{"type": "kiln.ui.Widget", "fields": {"width": 40, "height": 10}}]},
      {"name": "Row2", "position": [0, 25, 0], "components": [{"type": "kiln.ui.Widget", "fields": {"width": 40, "height": 10}}]}
    ]},
    {"name": "Scaled", "position": [-80, -40, 0], "scale": [2, 2, 1], "children": [
      {"name": "Icon", "components": [{"type": "kiln.ui.Widget", "fields": {"width": 10, "height": 10}}]}
    ]}
  ]}
]})";

// Loads the hall scene at 400x200. No frame is run here, so the tests also show that a hit test
// works straight after loading.
class UiHitTest : public testing::Test {
 protected:
  UiHitTest() {
    RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kHall, "hall.kiln", LoadSceneMode::Single);
  }
  static EngineOptions Options() {
    EngineOptions options = test::VirtualClock(4);
    options.screenWidth = 400;
    options.screenHeight = 200;
    return options;
  }
  // The name of the widget's node under the UI point, "-" for none.
  std::string At(Vector2 ui) {
    // UI to pixels, so (-30, 20) becomes (140, 140). This holds only for a 400x200 screen, a
    // manualHeight of 100 and a camera at the origin; a test that changes one of these must pass
    // its own pixels to HitTest or restore them before calling At.
    const UiHit hit = HitTest(engine, {200 + 2 * ui.x, 100 + 2 * ui.y});
    return hit ? hit.widget->node()->name() : "-";
  }
  // Returns null for an unknown path, so a misspelt path fails at the dereference in the test.
  Node* Find(const char* path) { return engine.Find(path); }

  test::LogCapture logs;
  Engine engine{Options()};
};

TEST_F(UiHitTest, FindsTheTopmostWidgetUnderThePoint) {
  // Some sums behind the table: Big spans -50..50 by -30..30, so (-50, -30) hits and (-30, 30)
  // misses. Badge spans 30..50 around Front, so (50, 0) is past both it and Big. Row2 spans y
  // 20..30 while List shows only -10..10. Caption covers (10, 0) with the highest depth of all,
  // yet is passed over because labels are no raycast targets by default.
  const struct {
    Vector2 ui;
    const char* widget;
  } cases[] = {
      {{-30, 20}, "Big"},
      {{10, 0}, "Late"},   // over Big by depth; over Over, of the same depth, by coming later
      {{40, 0}, "Badge"},  // a panel of higher depth wins over a widget of higher depth
      {{-70, 5}, "Row1"},
      {{-70, 25}, "-"},     // Row2 is there but outside its panel's clip rectangle
      {{-89, -49}, "Icon"},  // 10 units scaled by 2 around (-80, -40)
      {{-71, -31}, "Icon"},
      {{-69, -40}, "-"},
      {{65, 35}, "Corner"},  // pivot at the bottom-left corner
      {{59, 29}, "-"},
      {{-50, -30}, "Big"},  // the lower edges belong to the rectangle, the upper ones not
      {{30, -10}, "Badge"},
      {{50, 0}, "-"},
      {{-30, 30}, "-"},
      {{99, 49}, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "UI (" << c.ui.x << ", " << c.ui.y << ")");
    EXPECT_EQ(At(c.ui), c.widget);
  }
  // (140 - 200) / 2 = -30 and (140 - 100) / 2 = 20. The hit also carries the scale, 200 pixels /
  // 100 units, and the camera it was found through.
  const UiHit hit = HitTest(engine, {140, 140});
  EXPECT_EQ(hit.point, (Vector2{-30, 20}));
  EXPECT_EQ(hit.pixelsPerUnit, 2);
  EXPECT_EQ(hit.camera, Find("UI_Hall/Camera")->GetComponent<Camera>());
}

// Whatever changes is seen by the next hit test: nothing is cached.
TEST_F(UiHitTest, FollowsStateChangesAtOnce) {
  // The next steps peel the stack at (10, 0) from the top, each by another means: a disabled
  // component, an inactive node, a cleared raycastTarget.
  ASSERT_EQ(At({10, 0}), "Late");
  Find("UI_Hall/Back/Late")->GetComponent<Widget>()->SetEnabled(false);
  EXPECT_EQ(At({10, 0}), "Over");
  Node* over = Find("UI_Hall/Back/Over");
  over->SetActive(false);
  EXPECT_EQ(At({10, 0}), "Big");
  Find("UI_Hall/Back/Big")->GetComponent<Widget>()->raycastTarget = false;
  EXPECT_EQ(At({10, 0}), "-");
  over->SetActive(true);
  // Back sits at the origin, so the local position is also the UI position. Big is still no
  // target, which leaves Over alone at this point.
  over->transform()->SetLocalPosition({-30, 20, 0});
  EXPECT_EQ(At({-30, 20}), "Over");
  // A widget without width covers no point.
  over->GetComponent<Widget>()->width = 0;
  EXPECT_EQ(At({-30, 20}), "-");

  // A panel that stops clipping lets its rows be hit everywhere; a disabled one no longer orders them.
  auto* list = Find("UI_Hall/List")->GetComponent<Panel>();
  list->clipping = false;
  EXPECT_EQ(At({-70, 25}), "Row2");
  list->clipping = true;
  // Row1 moves along to y 20..30 and the clip rectangle to 10..30, so the point is inside both.
  // Row2 is now at 40..50 and clipped away.
  Find("UI_Hall/List")->transform()->SetLocalPosition({-70, 20, 0});
  EXPECT_EQ(At({-70, 25}), "Row1") << "the clip rectangle moves with its panel";
  Find("UI_Hall/Front")->GetComponent<Panel>()->SetEnabled(false);
  // Undoes the earlier change, or nothing would be left under Badge to win.
  Find("UI_Hall/Back/Big")->GetComponent<Widget>()->raycastTarget = true;
  EXPECT_EQ(At({40, 0}), "Big") << "Badge now belongs to no panel: depth -5 against Big's 0";

  // Destroyed this frame: gone for the pointer at once.
  Destroy(Find("UI_Hall/Back/Big"));
  // Asked before the frame runs, while the destruction is still pending.
  EXPECT_EQ(At({-30, 20}), "-");
  engine.RunFrame();
  EXPECT_EQ(At({-30, 20}), "-");
}

// manualHeight sets how many units the screen's height shows: 200 pixels / 100 units gives 2
// pixels a unit, and the width follows as 400 / 2 = 200 units.
TEST_F(UiHitTest, TheRootScalesAndTheCameraPlacesAndFiltersTheView) {
  auto* root = Find("UI_Hall")->GetComponent<Root>();
  EXPECT_EQ(root->UiSize(engine.screen()), (Vector2{200, 100}));
  root->manualHeight = 0;  // one unit a pixel
  EXPECT_EQ(HitTest(engine, {200 - 30, 100 + 20}).widget->node()->name(), "Big");
  EXPECT_FALSE(HitTest(engine, {200 - 60, 100 + 20})) << "Big is 100 pixels wide now";
  root->manualHeight = 50;  // four pixels a unit
  // 200 / 50 = 4 pixels a unit, so this is UI x -45, just inside Big's left edge at -50.
  EXPECT_EQ(HitTest(engine, {200 - 4 * 45, 100}).widget->node()->name(), "Big");
  engine.screen().SetResolution(800, 400);  // the same UI, twice the pixels
  // 400 / 50 = 8 pixels a unit, and the centre has moved to (400, 200); the UI point is again
  // (-45, 0).
  EXPECT_EQ(HitTest(engine, {400 - 8 * 45, 200}).widget->node()->name(), "Big");
  // Back to two pixels a unit, which At relies on further down.
  root->manualHeight = 100;
  engine.screen().SetResolution(400, 200);

  auto* camera = Find("UI_Hall/Camera")->GetComponent<Camera>();
  // The camera's position is what the screen's centre shows. UI (-30, 20) is then 70 units left of
  // the centre: 200 - 2 * 70 = 60 and 100 + 2 * 20 = 140.
  camera->transform()->SetLocalPosition({40, 0, 0});
  EXPECT_EQ(camera->ScreenToUi({200, 100}, engine.screen()), (Vector2{40, 0}));
  EXPECT_EQ(camera->UiToScreen({-30, 20}, engine.screen()), (Vector2{60, 140}));
  EXPECT_EQ(HitTest(engine, {200, 100}).widget->node()->name(), "Badge");
  camera->transform()->SetLocalPosition({});

  Find("UI_Hall/Back/Big")->SetLayer(5);
  // Each bit of eventMask stands for one layer. Without bit 5 the camera passes over Big, and with
  // bit 5 alone it sees nothing else.
  camera->eventMask = ~(1 << 5);
  EXPECT_EQ(At({-30, 20}), "-");
  camera->eventMask = 1 << 5;
  EXPECT_EQ(At({-30, 20}), "Big");
  EXPECT_EQ(At({40, 0}), "Big") << "the badge over it is on layer 0, which the camera no longer sees";
  // All bits set, so every layer counts again and only the disabled camera can explain the miss
  // below.
  camera->eventMask = -1;
  camera->SetEnabled(false);
  EXPECT_EQ(At({-30, 20}), "-") << "no camera, no pointer";
}

// A second UI tree with its own camera: the camera of higher depth takes the pointer first.
TEST_F(UiHitTest, CamerasOfHigherDepthAreOnTop) {
  Node* popup = Node::Create("UI_Popup");
  popup->AddComponent<Root>()->manualHeight = 100;
  auto* camera = Node::Create("Camera", popup)->AddComponent<Camera>();
  auto* sheet = Node::Create("Sheet", popup)->AddComponent<Widget>();
  // Lower than any widget in the hall, so that a hit on Sheet can only come from the order of the
  // cameras or from an empty spot in the hall.
  sheet->depth = -100;
  EXPECT_EQ(At({-30, 20}), "Big") << "equal camera depths: the scene's later root is on top";
  EXPECT_EQ(At({-30, 49}), "Sheet") << "nothing of the hall there";
  // The answer matches the one at equal depths; raising the depth to 1 is what turns it round,
  // against both Big and the Badge in its higher panel.
  camera->depth = -1;
  EXPECT_EQ(At({-30, 20}), "Big");
  camera->depth = 1;
  EXPECT_EQ(At({-30, 20}), "Sheet");
  EXPECT_EQ(At({40, 0}), "Sheet");
  Destroy(popup);
  engine.RunFrame();
  EXPECT_EQ(At({40, 0}), "Badge");
}

TEST_F(UiHitTest, WidgetsAndPanelsKeepTheirFieldsInSceneFilesAndCopies) {
  auto* corner = Find("UI_Hall/Back/Corner")->GetComponent<Widget>();
  // With the pivot at (0, 0) the rectangle starts at the node's own position.
  EXPECT_EQ(corner->uiRect(), (Rect{60, 30, 10, 10}));
  EXPECT_EQ(corner->root(), Find("UI_Hall")->GetComponent<Root>());
  EXPECT_EQ(corner->panel(), Find("UI_Hall/Back")->GetComponent<Panel>());
  // 10 units doubled to 20 around (-80, -40) gives a lower left corner of (-90, -50).
  EXPECT_EQ(Find("UI_Hall/Scaled/Icon")->GetComponent<Widget>()->uiRect(), (Rect{-90, -50, 20, 20}));
  EXPECT_FALSE(Find("UI_Hall/Back/Caption")->GetComponent<Widget>()->raycastTarget) << "a label's default";

  engine.scenes().LoadSceneFromText(R"({"name": "Copy", "nodes": [{"name": "UI", "children": [
    {"name": "W", "components": [{"type": "kiln.ui.Widget", "fields": {"color": "#FF8000", "alpha": 0.5,
      "pivotX": 0.25, "pivotY": 1, "depth": 3, "raycastTarget": false}}]},
    {"name": "P", "components": [{"type": "kiln.ui.Panel", "fields": {"depth": 4, "alpha": 0.5, "clipping": true,
      "clipX": 1, "clipY": 2, "clipWidth": 3, "clipHeight": 4}}]},
    {"name": "S", "components": [{"type": "kiln.ui.ScrollBar", "fields": {"value": 2, "barSize": 0.25, "vertical": true}}]},
    {"name": "C", "components": [{"type": "kiln.ui.Camera", "fields": {"depth": 2, "eventMask": 6}}]}]}]})",
                                    "copy.kiln", LoadSceneMode::Single);
  Node* original = engine.Find("UI");
  // Stops here if the scene did not load as expected, since original is copied and dereferenced
  // next.
  ASSERT_NE(original, nullptr);
  Node* copy = Instantiate(original);
  // The same checks run on both trees, so a field that loads but is not copied fails under the
  // "copy" trace.
  for (Node* ui : {original, copy}) {
    SCOPED_TRACE(ui == copy ? "copy" : "original");
    const auto* w = ui->FindChild("W")->GetComponent<Widget>();
    // 0x80 is 128 of 255, and six digits leave the colour's alpha at 1. The widget's own alpha is
    // a separate field.
    EXPECT_EQ(w->color, (Color{1, 128 / 255.0f, 0, 1}));
    EXPECT_EQ(w->alpha, 0.5f);
    EXPECT_EQ(w->pivot, (Vector2{0.25f, 1}));
    EXPECT_EQ(w->depth, 3);
    EXPECT_FALSE(w->raycastTarget);
    const auto* p = ui->FindChild("P")->GetComponent<Panel>();
    EXPECT_EQ(p->depth, 4);
    EXPECT_TRUE(p->clipping);
    // clipX and clipY are the centre, and the rectangle starts half a size before it: 1 - 3 / 2 =
    // -0.5 and 2 - 4 / 2 = 0.
    EXPECT_EQ(p->localClipRect(), (Rect{-0.5f, 0, 3, 4}));
    const auto* s = ui->FindChild("S")->GetComponent<ScrollBar>();
    EXPECT_EQ(s->value(), 1) << "clamped once the fields are in";
    EXPECT_EQ(s->barSize(), 0.25f);
    EXPECT_TRUE(s->vertical);
    const auto* c = ui->FindChild("C")->GetComponent<Camera>();
    EXPECT_EQ(c->depth, 2);
    EXPECT_EQ(c->eventMask, 6);
  }

  // Wrong in turn: four digits, no '#', five digits, letters that are not hex, nine digits, and a
  // sign, which a lenient number parser would let through.
  for (const char* color : {"#ff80", "ff8000", "#ff800", "#gg8000", "#ff8000ff0", "#+f8000"}) {
    SCOPED_TRACE(color);
    EXPECT_THROW(engine.scenes().LoadSceneFromText(
                     std::string(R"({"name": "Bad", "nodes": [{"name": "W", "components": [{"type": "kiln.ui.Widget", "fields": {"color": ")") +
                         color + "\"}}]}]}",
                     "bad.kiln", LoadSceneMode::Additive),
                 std::runtime_error);
  }
  EXPECT_NO_THROW(engine.scenes().LoadSceneFromText(
      R"({"name": "Good", "nodes": [{"name": "Green", "components": [{"type": "kiln.ui.Widget", "fields": {"color": "#00ff0080"}}]}]})",
      "good.kiln", LoadSceneMode::Additive));
  // Eight digits are accepted too, the last two being alpha: 0x80 gives 128 / 255.
  EXPECT_EQ(engine.Find("Green")->GetComponent<Widget>()->color, (Color{0, 1, 0, 128 / 255.0f}));
}

}  // namespace
}  // namespace kiln::ui
