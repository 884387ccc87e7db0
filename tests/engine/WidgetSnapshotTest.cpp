/*
 * Checks how the widgets on screen become lines of text for a terminal, and how number keys click
 * the buttons those lines show. Each test starts from the loading screen, changes live nodes, and
 * takes a snapshot that is then rendered or given key presses. A snapshot does not follow later
 * changes, so the rendering tests take a new one after each change, while the key test keeps an
 * old one on purpose. The cutting of text to a column width is tested on its own, without an
 * engine.
 */
#include "engine/ui/WidgetSnapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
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

// A loading screen with a message box: some of it hidden, one button greyed out.
constexpr const char* kLoading = R"({"name": "Loading", "nodes": [
  {"name": "Canvas", "children": [
    {"name": "Tip", "components": [{"type": "kiln.ui.Label", "fields": {"text": "Checking for updates"}}]},
    {"name": "Progress", "components": [{"type": "kiln.ui.Slider", "fields": {"value": 0.42}}]},
    {"name": "Spare", "active": false, "children": [
      {"name": "Secret", "components": [{"type": "kiln.ui.Label", "fields": {"text": "hidden"}}]},
      {"name": "Gone", "components": [{"type": "kiln.ui.Button"}]}]},
    {"name": "Empty", "components": [{"type": "kiln.ui.Label"}]},
    {"name": "Box", "children": [
      {"name": "Message", "components": [{"type": "kiln.ui.Label", "fields": {"text": "Download 3 MB?"}}]},
      {"name": "OK", "components": [{"type": "kiln.ui.Button"}],
       "children": [{"name": "Caption", "components": [{"type": "kiln.ui.Label", "fields": {"text": "OK"}}]}]},
      {"name": "Cancel", "components": [{"type": "kiln.ui.Button", "fields": {"interactable": false}},
                                        {"type": "kiln.ui.Label", "fields": {"text": "Later"}}]},
      {"name": "Close", "components": [{"type": "kiln.ui.Button"}]}
    ]}
  ]}
]})";

class WidgetSnapshotTest : public testing::Test {
 protected:
  // The types must be registered before the load, since the scene text names them.
  void SetUp() override {
    RegisterUiComponents();
    engine.scenes().LoadSceneFromText(kLoading, "loading.kiln", LoadSceneMode::Single);
  }
  // The path must name an existing node that has a button, as callers use the result at once.
  Button* ButtonAt(std::string_view path) { return engine.Find(path)->GetComponent<Button>(); }
  test::LogCapture logs;
  Engine engine{test::VirtualClock(4)};
};

// Widgets under the inactive Spare are left out, and its button takes no number; the label without
// text gives no line. A button's caption comes from a label below it (OK), from one on its own
// node (Later), or else from the node's name (Close), and a label used this way gets no line of
// its own. The value 0.42 fills 4 of the 10 cells.
TEST_F(WidgetSnapshotTest, RendersTheShownWidgetsWithNumberedButtons) {
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 80),
              ElementsAre("-- press 1-3 to click ----------------------------------------------------------", "Checking for updates",
                          "Progress [####------] 42%", "Download 3 MB?", "[1] OK  [2] Later (disabled)  [3] Close"));

  // Hiding a button renumbers the rest; a disabled label leaves its line.
  engine.Find("Canvas/Box/OK")->SetActive(false);
  // Only the component is switched off here; its node stays active, and the line goes all the
  // same.
  engine.Find("Canvas/Tip")->GetComponent<Label>()->SetEnabled(false);
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 80),
              ElementsAre("-- press 1-2 to click ----------------------------------------------------------", "Progress [####------] 42%", "Download 3 MB?",
                          "[1] Later (disabled)  [2] Close"));
  // A button in its disabled state shows as one too.
  ButtonAt("Canvas/Box/Close")->SetState(Button::State::Disabled);
  // Disabled buttons keep their place and number, so disabling one does not shift the keys of the
  // others.
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 80).back(), "[1] Later (disabled)  [2] Close (disabled)");

  engine.Find("Canvas")->SetActive(false);
  EXPECT_TRUE(RenderWidgetLines(TakeWidgetSnapshot(engine), 80).empty()) << "nothing shown, no area";
}

// A narrow or short terminal: buttons wrap and keep their lines, the rest gives way to a count.
TEST_F(WidgetSnapshotTest, FitsNarrowAndShortAreas) {
  // The slider's line needs 25 columns, so at 24 it loses its percent sign. The first two buttons
  // would need 6 + 2 + 20 = 28 columns together, so each button moves to its own line whole.
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 24),
              ElementsAre("-- press 1-3 to click --", "Checking for updates", "Progress [####------] 42",
                          "Download 3 MB?", "[1] OK", "[2] Later (disabled)", "[3] Close"));
  // The third argument limits the number of lines. Of the five lines, the rule and the buttons
  // stay, which leaves one for the count of the other three: tip, progress and message.
  EXPECT_THAT(
      RenderWidgetLines(TakeWidgetSnapshot(engine), 80, 3),
      ElementsAre("-- press 1-3 to click ----------------------------------------------------------", "... 3 more", "[1] OK  [2] Later (disabled)  [3] Close"));
}

// The rule spans the area and ends with the caller's hint; a long label is wrapped at its spaces (a word
// longer than a line is cut into pieces), never cut off.
TEST_F(WidgetSnapshotTest, TheRuleSpansTheAreaAndLongLabelsWrap) {
  engine.Find("Canvas/Tip")->GetComponent<Label>()->text = "Checking for updates on the server, please wait";
  // "Checking for updates on the" takes 27 columns and "server," would pass 30, so the break falls
  // between them. The rule does not wrap: its hint is cut at column 30.
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 30, 8, "Ctrl-C quits"),
              ElementsAre("-- press 1-3 to click, Ctrl-C ", "Checking for updates on the", "server, please wait",
                          "Progress [####------] 42%", "Download 3 MB?", "[1] OK  [2] Later (disabled)", "[3] Close"));
  // The text with its trailing space takes 36 columns; dashes fill the other 24.
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 60, 8, "Ctrl-C quits").front(),
              "-- press 1-3 to click, Ctrl-C quits " + std::string(60 - 36, '-'));

  // With the box hidden no button is left, so the rule drops its "press" part and keeps only the
  // hint.
  engine.Find("Canvas/Box")->SetActive(false);
  engine.Find("Canvas/Tip")->GetComponent<Label>()->text = "下载资源包下载资源包 abcdefghijkl";
  // The Chinese characters take two columns each, so six fill a line of 12 and four go to the
  // next. The 12-letter word does not fit after them but fills a line of its own exactly.
  EXPECT_THAT(RenderWidgetLines(TakeWidgetSnapshot(engine), 12, 8, "Ctrl-C quits"),
              ElementsAre("-- Ctrl-C qu", "下载资源包下", "载资源包", "abcdefghijkl", "Progress [##"));
}

TEST_F(WidgetSnapshotTest, OnlyTheFirstNineButtonsGetKeys) {
  Node* box = engine.Find("Canvas/Box");
  // Seven more buttons after OK, Cancel and Close make ten; Extra5 is the ninth and Extra6 the
  // tenth.
  for (int i = 0; i < 7; ++i) Node::Create("Extra" + std::to_string(i), box)->AddComponent<Button>();
  const auto snapshot = TakeWidgetSnapshot(engine);
  std::vector<int> keys;
  for (const auto& item : snapshot.items)
    if (item.kind == WidgetSnapshot::Kind::Button) keys.push_back(item.key);
  // Key 0 marks a button without a key, which is drawn as "[ ]".
  EXPECT_THAT(keys, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 0));
  // A width of 0 does not cut the text to nothing: the last two buttons still appear whole, side
  // by side.
  EXPECT_THAT(RenderWidgetLines(snapshot, 0).back(), testing::EndsWith("[9] Extra5  [ ] Extra6"));
}

// A number key clicks the button it names on screen, the way input does: refused when hidden meanwhile.
TEST_F(WidgetSnapshotTest, NumberKeysClickTheirButtons) {
  std::vector<std::string> heard;
  ButtonAt("Canvas/Box/OK")->AddListener([&] { heard.push_back("ok"); });
  ButtonAt("Canvas/Box/Cancel")->AddListener([&] { heard.push_back("cancel"); });
  ButtonAt("Canvas/Box/Close")->AddListener([&] { heard.push_back("close"); });
  // Taken once and reused for every press below, so button numbers stay as they were here even
  // after OK is hidden.
  const auto snapshot = TakeWidgetSnapshot(engine);

  Input input;
  input.SetKey("Alpha3", true);
  input.SetKey("Alpha4", true);  // no fourth button
  PressNumberKeys(snapshot, input);
  // Starting a new frame leaves Alpha3 down but no longer newly pressed, so Close is not clicked
  // again.
  input.BeginFrame();
  PressNumberKeys(snapshot, input);  // held, not pressed again
  input.SetKey("Alpha3", false);
  input.SetKey("Alpha2", true);  // not interactable
  PressNumberKeys(snapshot, input);
  EXPECT_THAT(heard, ElementsAre("close"));

  // The old snapshot still ties key 1 to OK, so the refusal has to come from the button's state at
  // the time of the press.
  engine.Find("Canvas/Box/OK")->SetActive(false);
  input.SetKey("Alpha1", true);
  PressNumberKeys(snapshot, input);
  EXPECT_THAT(heard, ElementsAre("close"));
}

// The width counts terminal columns, not bytes or characters; the text ends at its first NUL.
struct Fit {
  const char* text;
  size_t columns;
  const char* expected;
};
// Bytes outside printable ASCII are written as hex, so a failure message cannot send control codes
// to the terminal: 0xE6 becomes \xE6 from the digits at 14 and 6.
void PrintTo(const Fit& f, std::ostream* os) {
  static const char* hex = "0123456789ABCDEF";
  for (const char* p = f.text; *p; ++p) {
    // Without the cast, a byte of 0x80 or more could be negative where char is signed, and the
    // shifted value would index before the digit string.
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F)
      *os << *p;
    else
      *os << "\\x" << hex[c >> 4] << hex[c & 15];
  }
  *os << " in " << f.columns;
}
class FitColumnsTable : public testing::TestWithParam<Fit> {};

TEST_P(FitColumnsTable, CutsAtWholeCharacters) {
  EXPECT_EQ(FitColumns(GetParam().text, GetParam().columns), GetParam().expected);
}

// Newline, tab and escape each become one space. Three wide characters need 6 columns, so at 5
// only two fit and the odd column stays unused. The accented word is 6 bytes but 5 columns, so it
// passes whole. The cut-off sequence at the end has two stray bytes and gives two marks.
INSTANTIATE_TEST_SUITE_P(
    Table, FitColumnsTable,
    testing::Values(Fit{"abc", 2, "ab"}, Fit{"abc", 9, "abc"}, Fit{"two\nlines\ttab", 20, "two lines tab"},
                    Fit{"\x1b[2Jclear", 20, " [2Jclear"},  // no escape reaches the terminal
                    Fit{"\xe6\x9b\xb4\xe6\x96\xb0\xe4\xb8\xad", 5, "\xe6\x9b\xb4\xe6\x96\xb0"},  // wide: 2 each
                    Fit{"caf\xc3\xa9!", 5, "caf\xc3\xa9!"},
                    Fit{"a\xff|\xe6\x9b", 9, "a?|??"}));  // broken UTF-8: one mark per stray byte

}  // namespace
}  // namespace kiln::ui
