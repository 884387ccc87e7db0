/*
 * Checks scripted input from its text form to its effect on a running engine. The first tests
 * parse JSON lines and look at the entries, or at the error text with its line number. The last
 * two install a frame hook that calls Apply on each engine frame, and judge the result by what
 * Probe components see and log. Entries are applied strictly in file order, each once its frame or
 * time has come, so a line that must wait also holds back the lines below it. The parser's
 * ordering rule exists for that reason.
 */
#include "engine/InputTimeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Timeline = InputTimeline;

TEST(InputTimeline, ParsesEveryEventKind) {
  // The text also holds what the parser must skip: a "#" comment, a blank line, an indented "//"
  // comment and spaces after the last object. None of them may add an entry, so exactly eight
  // remain.
  const auto timeline = Timeline::Parse(R"(# a comment
{"frame": 1, "key": "Escape", "down": true}

  // another comment
{"time": 1.5, "mouse": {"button": 0, "down": true, "x": 1, "y": 2}}
{"frame": 3, "touches": [{"id": 0, "x": 1, "y": 2, "phase": "began"}, {"id": 4, "x": 0, "y": 0, "phase": "canceled"}]}
{"frame": 4, "click": "UI/Root/Button"}
{"frame": 5, "pause": true}
{"frame": 6, "message": {"node": "GameManager", "method": "OnSdkMessage", "text": "{\"a\":1}"}}
{"frame": 7, "quit": true}
{"frame": 8, "touches": []}   )");
  const auto& e = timeline.entries();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].frame, 1);
  // An entry is due by frame or by time, so one of the two optionals is set and the other stays
  // empty.
  EXPECT_FALSE(e[0].time);
  // std::get throws if the entry holds another event type, so these lines check the kind of event
  // as well as its values.
  const auto& key = std::get<Timeline::KeyEvent>(e[0].event);
  EXPECT_EQ(key.key, "Escape");
  EXPECT_TRUE(key.down);
  EXPECT_EQ(e[1].time, 1.5);
  EXPECT_FALSE(e[1].frame);
  const auto& mouse = std::get<Timeline::MouseEvent>(e[1].event);
  EXPECT_EQ(mouse.button, 0);
  EXPECT_TRUE(mouse.down);
  EXPECT_EQ(mouse.x, 1);
  EXPECT_EQ(mouse.y, 2);
  const auto& touches = std::get<Timeline::TouchEvent>(e[2].event).touches;
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[1].fingerId, 4);
  EXPECT_EQ(touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(touches[1].phase, TouchPhase::Canceled);
  EXPECT_EQ(std::get<Timeline::ClickEvent>(e[3].event).path, "UI/Root/Button");
  EXPECT_TRUE(std::get<Timeline::PauseEvent>(e[4].event).paused);
  const auto& message = std::get<Timeline::MessageEvent>(e[5].event);
  EXPECT_EQ(message.node, "GameManager");
  EXPECT_EQ(message.method, "OnSdkMessage");
  // The message text is an ordinary JSON string. Its escaped quotes are undone once, and the JSON
  // inside is handed on as plain text, not parsed.
  EXPECT_EQ(message.text, R"({"a":1})");
  EXPECT_TRUE(std::holds_alternative<Timeline::QuitEvent>(e[6].event));
  // An empty touch list is a valid event, unlike an entry with no event at all, which the table
  // below refuses.
  EXPECT_TRUE(std::get<Timeline::TouchEvent>(e[7].event).touches.empty());
  // Input with only blank and comment lines gives an empty timeline, not an error, also with
  // Windows line ends.
  EXPECT_TRUE(Timeline::Parse("\n# nothing\r\n\r\n").entries().empty());

  // "click" has two forms that become different event types: a string is a node path, an object is
  // a screen point. The point may have fractions and negative coordinates.
  const auto at = Timeline::Parse(R"({"time": 2, "click": {"x": 12.5, "y": -3}})");
  const auto& click = std::get<Timeline::ClickAtEvent>(at.entries().at(0).event);
  EXPECT_EQ(click.x, 12.5f);
  EXPECT_EQ(click.y, -3);
}

// One refused line and a piece of the message it must cause. The piece is matched as a substring,
// so the wording around it may change.
struct BadLine {
  const char* text;
  const char* problem;
};
class BadTimeline : public testing::TestWithParam<BadLine> {};

// Two good lines (one a comment) come first, so the error must name line 3.
TEST_P(BadTimeline, NamesTheLineAndTheProblem) {
  const std::string text = std::string("{\"frame\": 0, \"pause\": false}\n# fine\n") + GetParam().text + "\n";
  try {
    Timeline::Parse(text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("input timeline line 3: "));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().problem));
  }
}

// Each row should break the one rule it names, because parsing stops at the first problem and a
// second fault could hide the intended one. The rows cover broken JSON, the choice between frame
// and time, the single event per line, the members of each event, key names and "when". A new
// event kind or member needs its own rows here, including one for a misspelt or surplus member.
INSTANTIATE_TEST_SUITE_P(
    Table, BadTimeline,
    testing::Values(
        BadLine{R"({"frame": 1, "key": "A", "down": true)", "malformed JSON"},
        BadLine{R"([1, 2])", "must be an object"},
        BadLine{R"({"key": "A", "down": true})", "exactly one of \"frame\" and \"time\""},
        BadLine{R"({"frame": 1, "time": 2, "key": "A", "down": true})", "exactly one of \"frame\" and \"time\""},
        BadLine{R"({"frame": -1, "quit": true})", "\"frame\" must be an integer"},
        BadLine{R"({"frame": 1.5, "quit": true})", "\"frame\" must be an integer"},
        BadLine{R"({"frame": "1", "quit": true})", "\"frame\" must be an integer"},
        BadLine{R"({"time": -0.5, "quit": true})", "\"time\" must not be negative"},
        BadLine{R"({"frame": 1})", "exactly one event"},
        BadLine{R"({"frame": 1, "quit": true, "pause": true})", "exactly one event"},
        BadLine{R"({"frame": 1, "key": "A"})", "needs \"down\""},
        BadLine{R"({"frame": 1, "key": "A", "down": 1})", "\"down\" must be true or false"},
        BadLine{R"({"frame": 1, "key": "", "down": true})", "must name a key"},
        BadLine{R"({"frame": 1, "pause": true, "down": true})", "\"down\" belongs to a \"key\" event"},
        BadLine{R"({"frame": 1, "mouse": {"button": 3, "down": true, "x": 0, "y": 0}})", "mouse \"button\""},
        BadLine{R"({"frame": 1, "mouse": {"down": true, "x": 0, "y": 0}})", "needs \"button\" and \"down\""},
        BadLine{R"({"frame": 1, "mouse": {"button": 0, "down": true, "x": 0}})", "mouse \"y\" is missing"},
        BadLine{R"({"frame": 1, "mouse": {"button": 0, "down": true, "x": 0, "y": 0, "z": 0}})", "unknown member 'z'"},
        BadLine{R"({"frame": 1, "touches": {"id": 0}})", "\"touches\" must be an array"},
        BadLine{R"({"frame": 1, "touches": [{"id": 0, "x": 0, "y": 0, "phase": "tapped"}]})", "touch phase 'tapped'"},
        BadLine{R"({"frame": 1, "touches": [{"id": 0, "x": 0, "y": 0}]})", "needs \"id\" and \"phase\""},
        BadLine{R"({"frame": 1, "touches": [{"id": 0, "x": 0, "y": 0, "phase": "began"}, {"id": 0, "x": 1, "y": 1, "phase": "moved"}]})",
                "touch id 0 given twice"},
        BadLine{R"({"frame": 1, "click": ""})", "must name a node path"},
        BadLine{R"({"frame": 1, "click": 5})", "\"click\" must be a node path or a screen point"},
        BadLine{R"({"frame": 1, "click": {"x": 1}})", "click \"y\" is missing"},
        BadLine{R"({"frame": 1, "click": {"y": 1}})", "click \"x\" is missing"},
        BadLine{R"({"frame": 1, "click": {"x": "1", "y": 2}})", "click \"x\" must be a number"},
        BadLine{R"({"frame": 1, "click": {"x": 1, "y": null}})", "click \"y\" must be a number"},
        BadLine{R"({"frame": 1, "click": {"x": 1, "y": 2, "button": 0}})", "unknown member 'button' in \"click\""},
        BadLine{R"({"frame": 1, "pause": "yes"})", "\"pause\" must be true or false"},
        BadLine{R"({"frame": 1, "message": {"node": "GM"}})", "needs \"node\" and \"method\""},
        BadLine{R"({"frame": 1, "message": {"node": "GM", "method": 3}})", "message \"method\" must be a string"},
        BadLine{R"({"frame": 1, "quit": false})", "\"quit\" must be true"},
        BadLine{R"({"frame": 1, "quit": true, "frame": 2})", "given twice"},
        BadLine{R"({"frame": 1, "kee": "A", "down": true})", "unknown member 'kee'"},
        BadLine{R"({"frame": 1, "key": "Escpe", "down": true})", "'Escpe' is not a key name"},
        BadLine{R"({"frame": 1, "key": "escape", "down": true})", "'escape' is not a key name"},
        BadLine{R"({"frame": 1, "key": "Alpha10", "down": true})", "'Alpha10' is not a key name"},
        BadLine{R"({"frame": 1, "key": "F0", "down": true})", "'F0' is not a key name"},
        BadLine{R"({"frame": 1, "when": "", "quit": true})", "\"when\" must name a node path"},
        BadLine{R"({"frame": 1, "when": 3, "quit": true})", "\"when\" must be a string"}));

TEST(InputTimeline, AcceptsEveryKindOfKeyName) {
  // A sample from each family of names, with the ends of the numbered ranges. The table above
  // holds the near misses: Alpha9 is a name but Alpha10 is not, and F1 is one but F0 is not.
  for (const char* key : {"A", "Z", "Alpha0", "Alpha9", "Keypad5", "F1", "F15", "Escape", "Return", "Space",
                          "UpArrow", "LeftShift", "Mouse0", "BackQuote"}) {
    SCOPED_TRACE(key);
    // "down" is written before "key" so that the name comes last and the closing quote and brace
    // can simply be appended.
    EXPECT_NO_THROW(Timeline::Parse(std::string(R"j({"frame": 1, "down": true, "key": ")j") + key + "\"}"));
  }
}

// Lines apply in file order, so a line due before the one above it would wait for that one: refused.
TEST(InputTimeline, RefusesLinesOutOfOrder) {
  const struct {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {"{\"frame\": 20, \"quit\": true}\n{\"frame\": 10, \"key\": \"Escape\", \"down\": true}",
       "input timeline line 2: frame 10 comes before frame 20 of line 1"},
      {"{\"time\": 2, \"pause\": true}\n# note\n{\"time\": 1.5, \"quit\": true}",
       "input timeline line 3: time 1.5 comes before time 2 of line 1"},
      {"{\"frame\": 5, \"pause\": true}\n{\"time\": 9, \"pause\": false}\n{\"frame\": 4, \"quit\": true}",
       "input timeline line 3: frame 4 comes before frame 5 of line 1"},
      {"{\"frame\": 5, \"pause\": true}\n{\"frame\": 5, \"pause\": false}\n{\"time\": 0.1, \"quit\": true}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Timeline::Parse(c.text);
      // Reached only when parsing succeeded, so a case that expects an error fails here.
      EXPECT_STREQ(c.error, "");
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(c.error));
      // StartsWith accepts an empty prefix, so this check is what catches an error in a case that
      // should be accepted.
      EXPECT_STRNE(c.error, "");
    }
  }
}

TEST(InputTimeline, LoadNamesTheFile) {
  test::TempDir dir;
  test::WriteFile(dir / "input.jsonl", "{\"frame\": 1, \"quit\": true}\n{\"frame\": 2}\n");
  try {
    Timeline::Load(dir / "input.jsonl");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("input timeline " + (dir / "input.jsonl").generic_string() + " line 2: "));
  }
  EXPECT_THROW(Timeline::Load(dir / "missing.jsonl"), std::runtime_error);
}

// Applies a timeline over engine frames on the virtual clock and records what behaviours see in Update.
TEST(InputTimeline, AppliesEntriesAtTheirFrameOrTimeInFileOrder) {
  test::Probe::Register();
  // The probe log is shared by all tests in the program, so entries left by an earlier test must
  // go first.
  test::Probe::Log().clear();
  test::LogCapture logs;
  Engine engine(test::VirtualClock(4));  // 0.25 s a frame
  auto* manager = Node::Create("GameManager")->AddComponent<test::Probe>();
  manager->label = "gm";
  Node* ui = Node::Create("UI");
  Node* root = Node::Create("Root", ui);
  Node::Create("Button", root)->AddComponent<test::Probe>()->label = "button";

  auto timeline = Timeline::Parse(R"(
{"frame": 2, "key": "Escape", "down": true}
{"frame": 3, "key": "Escape", "down": false}
{"time": 1.0, "mouse": {"button": 0, "down": true, "x": 3, "y": 4}}
{"frame": 7, "click": "UI/Root/Missing"}
{"frame": 7, "click": "UI/Root/Button"}
{"frame": 8, "pause": true}
{"frame": 8, "message": {"node": "GameManager", "method": "OnSdkMessage", "text": "hi"}}
{"frame": 10, "quit": true}
{"frame": 11, "pause": false}
)");
  // The hook runs before the Update of the same frame: the key line for frame 2 is seen as a down
  // edge in frame 2. It captures the timeline by reference, so the timeline must outlive the run.
  engine.SetFrameHook([&](Engine& e) { timeline.Apply(e); });

  std::vector<std::string> seen;
  manager->onUpdate = [&](test::Probe&) {
    const auto& in = engine.input();
    const auto frame = std::to_string(engine.time().frameCount());
    if (in.GetKeyDown("Escape")) seen.push_back(frame + ":EscapeDown");
    if (in.GetKeyUp("Escape")) seen.push_back(frame + ":EscapeUp");
    if (in.GetMouseButtonDown(0)) seen.push_back(frame + ":MouseDown");
    // Emptying the log in every Update tags each entry with the frame in which it was first seen.
    // Without the clear below, old entries would be reported again each frame.
    for (const auto& entry : test::Probe::Log()) seen.push_back(frame + ":" + entry);
    test::Probe::Log().clear();
  };
  // The limit of 100 frames is not reached. Frame 10 itself still counts, so the result is 10, not
  // 9.
  EXPECT_EQ(engine.Run(100, std::nullopt), 10) << "quit at frame 10 ends the run";
  EXPECT_FALSE(timeline.finished()) << "the line after quit never ran";

  // Frame 1 logs the creation steps; the mouse is due at 1.0 s (frame 5); a click on a missing node only
  // warns; the message is delivered on the frame after it was sent.
  EXPECT_THAT(std::vector(seen.begin() + 6, seen.end()),
              ElementsAre("2:EscapeDown", "3:EscapeUp", "5:MouseDown", "7:button:OnClick", "8:gm:Pause:1",
                          "8:button:Pause:1", "9:gm:OnSdkMessage:hi"));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "UI/Root/Missing"));
  // Still paused, because the line for frame 11 that would resume the app was never applied.
  EXPECT_TRUE(engine.paused());
  EXPECT_TRUE(engine.quitRequested());
}

// A line with "when" waits for its node, and the lines after it wait with it.
TEST(InputTimeline, ALineThatNamesANodeWaitsUntilItIsShown) {
  test::Probe::Register();
  test::Probe::Log().clear();
  Engine engine(test::VirtualClock(10));
  Node* panel = Node::Create("Panel");
  // An inactive parent hides the button too, so "Panel/Ok" exists but does not count as shown.
  panel->SetActive(false);
  Node::Create("Ok", panel)->AddComponent<test::Probe>()->label = "ok";
  auto timeline = Timeline::Parse(R"(
{"frame": 2, "when": "Panel/Ok", "click": "Panel/Ok"}
{"frame": 3, "quit": true}
)");
  engine.SetFrameHook([&](Engine& e) { timeline.Apply(e); });
  // Five frames take the run past both due frames, 2 and 3. Only the wait for the node can be
  // holding the quit back.
  engine.Run(5, std::nullopt);
  EXPECT_FALSE(engine.quitRequested()) << "the quit waits behind the hidden panel";
  panel->SetActive(true);
  test::Probe::Log().clear();
  // Both lines are overdue by now, so they apply as soon as the node is shown. The click in the
  // log proves that the first line was delayed and not dropped.
  engine.Run(5, std::nullopt);
  EXPECT_TRUE(engine.quitRequested());
  EXPECT_THAT(test::Probe::Log(), testing::Contains("ok:OnClick"));
}

}  // namespace
}  // namespace kiln
