/*
 * Loads a small UI scene, runs a frame and compares the world positions of anchored nodes with
 * sums worked out by hand. UI coordinates start at the screen's centre with y upwards, so 1280x720
 * spans -640..640 and -360..360, and offsets push a node inwards from its side. The same checks
 * run again after a resolution change; a second test covers side names and an anchor without a
 * root.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/ui/Anchor.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/Widget.h"
#include "tests/engine/TestSupport.h"

namespace kiln::ui {
namespace {

// A 1280x720 screen, one UI unit a pixel; a clipping panel of 200x100 around (50, 0) in a parent scaled by 2.
constexpr const char* kHall = R"({"name": "Hall", "nodes": [
  {"name": "UI_Hall", "components": [{"type": "kiln.ui.Root"}], "children": [
    {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
    {"name": "Back", "components": [{"type": "kiln.ui.Anchor", "fields": {"side": "TopLeft", "offsetX": 20, "offsetY": 30}},
                                    {"type": "kiln.ui.Widget", "fields": {"width": 80, "height": 40}}]},
    {"name": "Bar", "position": [0, 0, 0], "components": [
      {"type": "kiln.ui.Anchor", "fields": {"side": "Bottom", "offsetY": 10, "stretchWidth": true, "offsetX": 16}},
      {"type": "kiln.ui.Widget", "fields": {"height": 20}}]},
    {"name": "Scaled", "position": [100, 0, 0], "scale": [2, 2, 1], "children": [
      {"name": "Corner", "components": [{"type": "kiln.ui.Anchor", "fields": {"side": "BottomRight"}}]}]},
    {"name": "List", "components": [{"type": "kiln.ui.Panel",
      "fields": {"clipping": true, "clipX": 50, "clipY": 0, "clipWidth": 200, "clipHeight": 100}}], "children": [
      {"name": "Tip", "components": [{"type": "kiln.ui.Anchor", "fields": {"side": "Right", "offsetX": 5}}]}]}
  ]}]})";

class UiAnchor : public testing::Test {
 protected:
  UiAnchor() {
    RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kHall, "hall.kiln", LoadSceneMode::Single);
    // Positions are read only after a frame has run, here and again after the resolution change.
    engine.RunFrame();
  }
  static EngineOptions Options() {
    EngineOptions options = test::VirtualClock(10);
    options.screenWidth = 1280;
    options.screenHeight = 720;
    return options;
  }
  // World position, so the parents' offsets and scales are included. The path must exist, as the
  // result of Find is used unchecked.
  Vector3 At(const char* path) { return engine.Find(path)->transform()->position(); }

  // Declared before the engine, so it is built first and destroyed last.
  test::LogCapture logs;
  Engine engine{Options()};
};

TEST_F(UiAnchor, NodesSitAtTheirSideOfTheScreenOrTheirPanelAndFollowTheResolution) {
  EXPECT_EQ(At("UI_Hall/Back"), (Vector3{-620, 330, 0})) << "20 in from the left, 30 down from the top";
  // -360 + 10 = -350. With stretchWidth, offsetX is a margin on both sides instead of a shift, so
  // x stays 0.
  EXPECT_EQ(At("UI_Hall/Bar"), (Vector3{0, -350, 0}));
  EXPECT_EQ(engine.Find("UI_Hall/Bar")->GetComponent<Widget>()->width, 1280 - 2 * 16);
  EXPECT_EQ(At("UI_Hall/Scaled/Corner"), (Vector3{640, -360, 0})) << "placed through the scaled parent";
  // The parent's position and scale are taken out again: (640 - 100) / 2 = 270 and -360 / 2 =
  // -180.
  EXPECT_EQ(engine.Find("UI_Hall/Scaled/Corner")->transform()->localPosition(), (Vector3{270, -180, 0}));
  // clipX is the area's centre: 50 + 200 / 2 - 5 = 145.
  EXPECT_EQ(At("UI_Hall/List/Tip"), (Vector3{145, 0, 0})) << "inside the clipping panel's right edge";

  engine.screen().SetResolution(800, 600);
  engine.RunFrame();
  EXPECT_EQ(At("UI_Hall/Back"), (Vector3{-380, 270, 0}));
  EXPECT_EQ(engine.Find("UI_Hall/Bar")->GetComponent<Widget>()->width, 800 - 2 * 16);
  EXPECT_EQ(At("UI_Hall/List/Tip"), (Vector3{145, 0, 0})) << "a panel's area does not follow the screen";
}

TEST_F(UiAnchor, ScenesNameTheSideAndARootlessAnchorStaysPut) {
  EXPECT_EQ(AnchorSideFromName("BottomLeft"), AnchorSide::BottomLeft);
  EXPECT_FALSE(AnchorSideFromName("Upward"));
  EXPECT_FALSE(AnchorSideFromName("topleft")) << "names are exact";
  // Walks the values from 0 to BottomRight, so a side added after BottomRight would go untested
  // here.
  for (int i = 0; i <= static_cast<int>(AnchorSide::BottomRight); ++i)
    EXPECT_EQ(AnchorSideFromName(AnchorSideName(static_cast<AnchorSide>(i))), static_cast<AnchorSide>(i));
  AnchorSide side = AnchorSide::Center;
  // A side is not read from a number.
  EXPECT_FALSE(ConvertField(FieldValue(1.0), side));

  Node* loose = Node::Create("Loose");
  loose->transform()->SetLocalPosition({7, 8, 0});
  loose->AddComponent<Anchor>()->side = AnchorSide::TopRight;
  engine.RunFrame();
  EXPECT_EQ(loose->transform()->position(), (Vector3{7, 8, 0})) << "no root, no area";
}

}  // namespace
}  // namespace kiln::ui
