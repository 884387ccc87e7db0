#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/draw/Font.h"
#include "engine/draw/FrameBuffer.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiComponents.h"
#include "tests/draw/SmallScreen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VirtualClock.h"

namespace kiln {
namespace {

// One pixel a unit on a 400x200 screen. Each label is 100x50 units; A and B at the top show one character
// each, Left, Centre and Right one character aligned by their pivots, Scaled a character at twice the size.
constexpr const char* kLabels = R"({"name": "Texts", "nodes": [
  {"name": "UI", "components": [{"type": "kiln.ui.Root"}], "children": [
    {"name": "Camera", "components": [{"type": "kiln.ui.Camera"}]},
    {"name": "A", "position": [-150, 75, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "中", "fontSize": 40}}]},
    {"name": "B", "position": [-50, 75, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "国", "fontSize": 40}}]},
    {"name": "Red", "position": [50, 75, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "中", "fontSize": 40,
                                                          "color": "#FF0000"}}]},
    {"name": "Left", "position": [-200, 0, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "中", "pivotX": 0}}]},
    {"name": "Right", "position": [0, 0, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "中", "pivotX": 1}}]},
    {"name": "Small", "position": [-150, -75, 0],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 100, "height": 50, "text": "国", "fontSize": 20}}]},
    {"name": "Scaled", "position": [-50, -75, 0], "scale": [2, 2, 1],
     "components": [{"type": "kiln.ui.Label", "fields": {"width": 50, "height": 25, "text": "国", "fontSize": 10}}]}
  ]}
]})";

// The lit pixels (any channel above half) of a rectangle of the picture, in pixels from the top-left.
struct Mask {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<bool> lit;
  int count = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
Mask MaskOf(const Image& image, int left, int top, int width, int height) {
  Mask m{left, top, width, height, std::vector<bool>(width * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = image.At(left + x, top + y);
      if (p[0] <= 128 && p[1] <= 128 && p[2] <= 128) continue;
      m.lit[y * width + x] = true;
      ++m.count;
      m.minX = std::min(m.minX, x), m.maxX = std::max(m.maxX, x);
      m.minY = std::min(m.minY, y), m.maxY = std::max(m.maxY, y);
    }
  return m;
}
int Differences(const Mask& a, const Mask& b) {
  int n = 0;
  for (size_t i = 0; i < a.lit.size(); ++i) n += a.lit[i] != b.lit[i];
  return n;
}

class LabelDrawTest : public testing::Test {
 protected:
  LabelDrawTest() {
    ui::RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kLabels, "texts.kiln", LoadSceneMode::Single);
  }
  corvid::test::LogCapture logs;
  Engine engine{corvid::test::SmallScreen()};
};

TEST_F(LabelDrawTest, TheFontHasItsOwnGlyphForEachChineseCharacter) {
  const Font& font = Font::Default();
  for (char32_t c : std::u32string_view(U"中国大厅游戏房间设置返回A")) {
    EXPECT_TRUE(font.HasGlyph(c)) << "U+" << std::hex << static_cast<int>(c) << " would be a box";
  }
  // Characters it does not have are told apart: the private use area and an emoji.
  EXPECT_FALSE(font.HasGlyph(U'\uE000'));
  EXPECT_FALSE(font.HasGlyph(U'\U0001F600'));
}

TEST_F(LabelDrawTest, ChineseTextDrawsAsDistinctGlyphsInItsRectangle) {
  const Image image = DrawScreen(engine);
  // Label A covers UI x -200..-100, y 50..100: pixels 0..100, 0..50; B the next 100 pixels.
  const Mask a = MaskOf(image, 0, 0, 100, 50), b = MaskOf(image, 100, 0, 100, 50);
  ASSERT_GT(a.count, 100) << "中 has ink";
  ASSERT_GT(b.count, 100) << "国 has ink";
  EXPECT_GT(Differences(a, b), 200) << "two characters, two shapes";
  // About a 40-pixel glyph, centred by the default pivot.
  EXPECT_GE(a.maxY - a.minY, 30);
  EXPECT_LE(a.maxY - a.minY, 42);
  EXPECT_NEAR((a.minX + a.maxX) / 2.0, 50, 3);
  EXPECT_NEAR((a.minY + a.maxY) / 2.0, 25, 5);

  // The same character in red: the same shape, in the label's colour.
  const Mask red = MaskOf(image, 200, 0, 100, 50);
  EXPECT_LT(Differences(a, red), 10);
  int reddest = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 200; x < 300; ++x) {
      const uint8_t* p = image.At(x, y);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 0);
      reddest = std::max<int>(reddest, p[0]);
    }
  EXPECT_EQ(reddest, 255);
}

TEST_F(LabelDrawTest, PivotAlignsAndScaleAndFontSizeSizeTheText) {
  const Image image = DrawScreen(engine);
  // Left: UI x -200..-100, y -25..25; Right: x -100..0. Pixels 0..100 and 100..200, rows 75..125.
  const Mask left = MaskOf(image, 0, 75, 100, 50), right = MaskOf(image, 100, 75, 100, 50);
  ASSERT_GT(left.count, 0);
  ASSERT_GT(right.count, 0);
  EXPECT_LT(left.minX, 5) << "aligned left";
  EXPECT_GT(left.maxX, 10);
  EXPECT_GT(right.maxX, 94) << "aligned right";
  EXPECT_LT(right.minX, 90);

  // Small (20 units) and Scaled (10 units on a node scaled by 2) are the same size.
  const Mask small = MaskOf(image, 0, 150, 100, 50), scaled = MaskOf(image, 100, 150, 100, 50);
  EXPECT_GE(small.maxY - small.minY, 14);
  EXPECT_LE(small.maxY - small.minY, 22);
  EXPECT_NEAR(scaled.maxY - scaled.minY, small.maxY - small.minY, 1);
  EXPECT_NEAR(scaled.count, small.count, small.count / 10);
}

TEST_F(LabelDrawTest, TextStaysInsideItsRectangleAndLinesStack) {
  auto* label = engine.Find("UI/A")->GetComponent<ui::Label>();
  label->text = "中中中中中";  // 200 pixels of text in a 100-pixel rectangle
  label->fontSize = 40;
  engine.Find("UI/B")->SetActive(false);
  Image image = DrawScreen(engine);
  EXPECT_EQ(MaskOf(image, 100, 0, 100, 50).count, 0) << "clipped at the rectangle's edge";
  EXPECT_GT(MaskOf(image, 0, 0, 100, 50).count, 300);

  label->text = "中\n中";
  label->fontSize = 20;
  image = DrawScreen(engine);
  const Mask two = MaskOf(image, 0, 0, 100, 50);
  label->text = "中";
  image = DrawScreen(engine);
  const Mask one = MaskOf(image, 0, 0, 100, 50);
  EXPECT_NEAR(two.count, 2 * one.count, one.count / 5) << "two lines";
  EXPECT_GT(two.maxY - two.minY, 1.7 * (one.maxY - one.minY)) << "one above the other";
  EXPECT_NEAR(two.maxX - two.minX, one.maxX - one.minX, 1);
}

}  // namespace
}  // namespace kiln
