#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/draw/FrameBuffer.h"
#include "engine/ui/Camera.h"
#include "engine/ui/HitTest.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/Texture.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/Widget.h"
#include "tests/draw/SmallScreen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VirtualClock.h"

namespace kiln {
namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

Rgb Expected(const Color& c, float opacity) {
  return {static_cast<int>(std::lround(c.r * opacity * 255)), static_cast<int>(std::lround(c.g * opacity * 255)),
          static_cast<int>(std::lround(c.b * opacity * 255))};
}

// A 400x200 screen showing 100 UI units of height: two pixels a unit, UI (0, 0) at the screen's centre. Every
// edge falls on a pixel edge, so each pixel is wholly one widget's. Back holds a red button with a magenta
// child, a yellow widget of lower depth half under it, and green and blue widgets of one depth overlapping
// (blue comes later). Front (a panel of higher depth) puts a white badge of low depth over the button. List
// clips a cyan row 60 units wide to 40x20; its second row lies wholly outside. Faded and Dim are see-through.
constexpr const char* kScreen = R"({"name": "Hall", "nodes": [
  {"name": "UI", "components": [{"type": "kiln.ui.Root", "fields": {"manualHeight": 100}}], "children": [
    {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
    {"name": "Back", "components": [{"type": "kiln.ui.Panel"}], "children": [
      {"name": "Big", "components": [{"type": "kiln.ui.Button", "fields": {"width": 100, "height": 60, "color": "#FF0000"}}],
       "children": [
        {"name": "Inner", "position": [-20, -20, 0],
         "components": [{"type": "kiln.ui.Widget", "fields": {"width": 10, "height": 10, "color": "#FF00FF"}}]}
      ]},
      {"name": "Under", "position": [-45, 30, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": -1, "color": "#FFFF00"}}]},
      {"name": "Over", "position": [10, 0, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": 2, "color": "#00FF00"}}]},
      {"name": "Late", "position": [15, 0, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": 2, "color": "#0000FF"}}]}
    ]},
    {"name": "Front", "position": [40, 0, 0], "components": [{"type": "kiln.ui.Panel", "fields": {"depth": 1}}],
     "children": [
      {"name": "Badge", "components": [{"type": "kiln.ui.Widget", "fields": {"width": 20, "height": 20, "depth": -5}}]}
    ]},
    {"name": "List", "position": [-70, 0, 0],
     "components": [{"type": "kiln.ui.Panel", "fields": {"depth": 2, "clipping": true, "clipWidth": 40, "clipHeight": 20}}],
     "children": [
      {"name": "Row1", "position": [0, 5, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 60, "height": 10, "color": "#00FFFF"}}]},
      {"name": "Row2", "position": [0, 25, 0],
       "components": [{"type": "kiln.ui.Widget", "fields": {"width": 40, "height": 10, "color": "#808080"}}]}
    ]},
    {"name": "Faded", "position": [75, 0, 0],
     "components": [{"type": "kiln.ui.Widget", "fields": {"width": 10, "height": 10, "alpha": 0.5}}]},
    {"name": "Dim", "position": [75, 30, 0], "components": [{"type": "kiln.ui.Panel", "fields": {"alpha": 0.5}}],
     "children": [
      {"name": "Grey", "components": [{"type": "kiln.ui.Widget", "fields": {"width": 10, "height": 10, "color": "#FFFFFF80"}}]}
    ]}
  ]}
]})";

class FrameBufferTest : public testing::Test {
 protected:
  FrameBufferTest() {
    ui::RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kScreen, "hall.kiln", LoadSceneMode::Single);
  }
  // The pixel at a UI point of the picture.
  static Rgb At(const Image& image, Vector2 ui) {
    const int x = static_cast<int>(std::floor(200 + 2 * ui.x)), y = static_cast<int>(std::floor(100 - 2 * ui.y));
    const uint8_t* p = image.At(x, y);
    return {p[0], p[1], p[2]};
  }
  template <class T>
  T* Get(const char* path) {
    return engine.Find(path)->GetComponent<T>();
  }

  corvid::test::LogCapture logs;
  Engine engine{corvid::test::SmallScreen()};
};

TEST_F(FrameBufferTest, WidgetsShowWhereTheirRectanglesSayInTheirOrder) {
  const Image image = DrawScreen(engine);
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 200);
  ASSERT_EQ(image.channels, 3);
  const Rgb black, red{255, 0, 0}, white{255, 255, 255}, cyan{0, 255, 255};
  const struct {
    Vector2 ui;
    Rgb colour;
    const char* why;
  } cases[] = {
      {{-30, 20}, red, "the button"},
      {{-49.5f, -29.5f}, red, "its lower-left corner belongs to it"},
      {{50.5f, 0}, black, "just right of it"},
      {{0, 30.5f}, black, "just above it"},
      {{-20, -20}, {255, 0, 255}, "a child of the same depth comes after its parent"},
      {{-52, 35}, {255, 255, 0}, "the lower widget shows where the button does not cover it"},
      {{-45, 25}, red, "and is under it where it does"},
      {{2, 0}, {0, 255, 0}, "Over shows beside Late"},
      {{12, 0}, {0, 0, 255}, "Late, of the same depth, comes later: over Over"},
      {{40, 0}, white, "a panel of higher depth is over the button whatever the widgets' depths"},
      {{-70, 5}, cyan, "inside the clip rectangle"},
      {{-89.5f, 5}, cyan, "its left edge"},
      {{-90.5f, 5}, black, "the row goes on but is clipped"},
      {{-70, 25}, black, "the second row lies outside the clip rectangle"},
      {{75, 0}, {128, 128, 128}, "alpha 0.5 over black"},
      {{75, 30}, {64, 64, 64}, "colour alpha x panel alpha"},
      {{99.5f, 49.5f}, black, "background"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "UI (" << c.ui.x << ", " << c.ui.y << "): " << c.why);
    EXPECT_EQ(At(image, c.ui), c.colour);
  }
}

// The hit test and the picture agree everywhere: the topmost widget the pointer finds at a pixel is the one
// whose colour the pixel has.
TEST_F(FrameBufferTest, EveryPixelShowsTheWidgetTheHitTestFindsThere) {
  // Every widget here takes the pointer; the see-through ones lie over the background alone.
  const Image image = DrawScreen(engine);
  int checked = 0;
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 400; x += 2) {
      const ui::UiHit hit = ui::HitTest(engine, {x + 0.5f, 200 - (y + 0.5f)});
      Rgb expected;
      if (hit) {
        const ui::Widget& w = *hit.widget;
        expected = Expected(w.color, w.color.a * w.alpha * (w.panel() ? w.panel()->alpha : 1));
      }
      const uint8_t* p = image.At(x, y);
      const Rgb got{p[0], p[1], p[2]};
      if (got != expected) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", "
                      << (hit ? hit.widget->node()->name() : std::string("nothing")) << " is there: " << expected;
        return;
      }
      ++checked;
    }
  EXPECT_EQ(checked, 200 * 100);
}

TEST_F(FrameBufferTest, FollowsTheRootTheCameraAndStateChanges) {
  Get<ui::Widget>("UI/Back/Late")->SetEnabled(false);
  engine.Find("UI/Front")->SetActive(false);
  Destroy(engine.Find("UI/List/Row1"));
  Image image = DrawScreen(engine);
  EXPECT_EQ(At(image, {12, 0}), (Rgb{0, 255, 0})) << "a disabled widget is not drawn";
  EXPECT_EQ(At(image, {40, 0}), (Rgb{255, 0, 0})) << "nor one in an inactive node";
  EXPECT_EQ(At(image, {-70, 5}), Rgb{}) << "nor one being destroyed";

  // Half the UI height: four pixels a unit. The camera looks at UI (10, 0).
  Get<ui::Root>("UI")->manualHeight = 50;
  engine.Find("UI/Camera")->transform()->SetLocalPosition({10, 0, 0});
  image = DrawScreen(engine);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = image.At(x, y);
    return Rgb{p[0], p[1], p[2]};
  };
  // Pixel x = 200 + 4 * (UI x - 10), y = 100 - 4 * UI y: Big's right edge (x 50) at 360, Inner (x -25..-15,
  // y -25..-15) at 60..100, 160..200.
  EXPECT_EQ(pixel(359, 100), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(360, 100), Rgb{});
  EXPECT_EQ(pixel(60, 199), (Rgb{255, 0, 255}));
  EXPECT_EQ(pixel(59, 199), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(100, 199), (Rgb{255, 0, 0}));

  Get<ui::Camera>("UI/Camera")->SetEnabled(false);
  image = DrawScreen(engine);
  EXPECT_EQ(image.pixels, std::vector<uint8_t>(400 * 200 * 3, 0)) << "without a camera the screen is black";
}

// A 2x2 PNG of red, green / blue, white (rows from the top), and a 16x16 JPEG, red on the left, blue on the
// right, shown in 40x40-unit texture widgets.
TEST_F(FrameBufferTest, TexturesShowTheirDecodedPicturesScaledTintedAndBlended) {
  const Image quads{2, 2, 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}};
  Image halves{16, 16, 3, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (uint8_t v : {uint8_t(x < 8 ? 255 : 0), uint8_t(0), uint8_t(x < 8 ? 0 : 255)}) halves.pixels.push_back(v);
  EncodedAsset png("Quads", AssetType::Texture, "Assets/UI/Quads.png", EncodePng(quads));
  EncodedAsset jpeg("Halves", AssetType::Texture, "Assets/UI/Halves.jpg", EncodeJpeg(halves, 95));
  EncodedAsset broken("Broken", AssetType::Texture, "Assets/UI/Broken.png", "\x89PNG\r\n\x1a\n");
  Node* ui = engine.Find("UI");
  const auto add = [&](const char* name, Vector2 at, Object* texture) {
    Node* node = Node::Create(name, ui);
    node->transform()->SetLocalPosition({at.x, at.y, 0});
    auto* widget = node->AddComponent<ui::Texture>();
    widget->width = widget->height = 40;
    widget->depth = 10;
    widget->color = {0, 0.5f, 1, 1};
    widget->SetMainTexture(texture);
    return widget;
  };
  engine.Find("UI/Back")->SetActive(false);
  engine.Find("UI/List")->SetActive(false);
  add("Png", {-60, 0}, &png)->color = {1, 1, 1, 1};
  add("Tinted", {0, 0}, &png)->color = {1, 0.5f, 1, 1};
  add("Jpeg", {60, 0}, &jpeg)->color = {1, 1, 1, 1};
  add("Missing", {-60, -45}, nullptr);
  add("Broken", {0, -45}, &broken);
  const Image image = DrawScreen(engine);

  const struct {
    Vector2 ui;
    Rgb colour;
    int tolerance;
  } cases[] = {
      // Each source pixel covers 20x20 units, filtered: near its centre, a little of its neighbours.
      {{-70, 10}, {255, 0, 0}, 4},
      {{-50, 10}, {0, 255, 0}, 4},
      {{-70, -10}, {0, 0, 255}, 4},
      {{-50, -10}, {128, 128, 128}, 4},  // white at alpha 128 over black
      {{-10, 10}, {255, 0, 0}, 4},       // green halved by the tint
      {{10, 10}, {0, 128, 0}, 4},
      {{50, 0}, {255, 0, 0}, 12},      // JPEG: near, not exact
      {{70, 0}, {0, 0, 255}, 12},
      {{-60, -45}, {0, 128, 255}, 1},  // no texture: the colour's rectangle
      {{0, -45}, {0, 128, 255}, 1},    // an undecodable one too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "UI (" << c.ui.x << ", " << c.ui.y << ")");
    const Rgb got = At(image, c.ui);
    EXPECT_NEAR(got.r, c.colour.r, c.tolerance) << got;
    EXPECT_NEAR(got.g, c.colour.g, c.tolerance) << got;
    EXPECT_NEAR(got.b, c.colour.b, c.tolerance) << got;
  }
  EXPECT_EQ(At(image, {-80.5f, 0}), Rgb{}) << "the picture stays inside its rectangle";
  EXPECT_EQ(logs.Count(LogLevel::Warning, "cannot decode Assets/UI/Broken.png"), 1u) << logs.Dump();
}

TEST_F(FrameBufferTest, CapturesOnlyAtTheEndOfAFrameThatAsks) {
  std::vector<Image> pictures;
  engine.RunFrame();
  CaptureAtEndOfFrame(engine, [&](const Image& image) {
    // The frame's own changes are in the picture.
    pictures.push_back(image);
  });
  Get<ui::Widget>("UI/Back/Big")->color = {0, 0, 1, 1};
  EXPECT_TRUE(pictures.empty()) << "not before the frame ends";
  engine.RunFrame();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(At(pictures[0], {-30, 20}), (Rgb{0, 0, 255}));
  engine.RunFrame();
  EXPECT_EQ(pictures.size(), 1u) << "once";

  engine.screen().SetResolution(64, 32);
  CaptureAtEndOfFrame(engine, [&](const Image& image) { pictures.push_back(image); });
  engine.RunFrame();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[1].width, 64);
  EXPECT_EQ(pictures[1].height, 32);
  EXPECT_TRUE(pictures[1].valid());
}

}  // namespace
}  // namespace kiln
