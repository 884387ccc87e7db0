/*
 * Reads a script of timed input events, one JSON object a line, and plays them into the engine.
 * Parse and Load both go through ParseText, which skips blank and comment lines, lets ParseLine
 * check the rest and refuses moments that run backwards. A failed check throws LineError, which
 * ParseText turns into an error with the line number. Apply then moves m_next forward through the
 * entries, stops at the first that is not due, and has Applier pass each event on to the input,
 * the UI or the engine.
 */
#include "engine/InputTimeline.h"

#include <simdjson.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/SecondsText.h"
#include "engine/ui/EventSystem.h"

namespace kiln {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// A fault within one line. Its own type lets ParseText catch just these and add the position,
// while other exceptions pass through.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets a function such as Phase end in a call to it without returning a value.
[[noreturn]] void Fail(const std::string& what) { throw LineError(what); }

// This and the next four readers turn a simdjson type mismatch into a message that starts with the
// caller's name for the value.
object Object(element value, const char* what) {
  object result;
  if (value.get(result) != simdjson::SUCCESS) Fail(std::string(what) + " must be an object");
  return result;
}
bool Bool(element value, const char* what) {
  bool result = false;
  if (value.get(result) != simdjson::SUCCESS) Fail(std::string(what) + " must be true or false");
  return result;
}
// Whole numbers are accepted too, as simdjson converts them to double.
double Number(element value, const char* what) {
  double result = 0;
  if (value.get(result) != simdjson::SUCCESS || !std::isfinite(result)) Fail(std::string(what) + " must be a number");
  return result;
}
// simdjson treats a number with a fraction or exponent as a double, so 3.0 is refused where 3 is
// accepted.
int64_t Integer(element value, const char* what, int64_t min, int64_t max) {
  int64_t result = 0;
  if (value.get(result) != simdjson::SUCCESS || result < min || result > max)
    Fail(std::string(what) + " must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
  return result;
}
// Returns a copy, because the view points into the parser's buffer, which the next line
// overwrites.
std::string String(element value, const char* what) {
  std::string_view result;
  if (value.get(result) != simdjson::SUCCESS) Fail(std::string(what) + " must be a string");
  return std::string(result);
}

// The members of an object by the names the format allows; anything else is a typo worth reporting.
template <size_t N>
std::array<std::optional<element>, N> Members(object value, const std::array<const char*, N>& names, const char* what) {
  // Results follow the order of names, so callers read them by position: with "button", "down",
  // "x", "y", index 2 is x. A missing member stays empty, and the caller decides whether it was
  // required.
  std::array<std::optional<element>, N> found;
  for (auto [key, member] : value) {
    size_t i = 0;
    while (i < N && key != names[i]) ++i;
    if (i == N) Fail(std::string("unknown member '") + std::string(key) + "' in " + what);
    // simdjson keeps duplicate keys, so both arrive here; without this test the later one would
    // silently win.
    if (found[i]) Fail(std::string("member '") + std::string(key) + "' given twice in " + what);
    found[i] = member;
  }
  return found;
}

float Float(const std::optional<element>& value, const char* what) {
  if (!value) Fail(std::string(what) + " is missing");
  const double d = Number(*value, what);
  // 1e39 is a finite double but lies above the float maximum of about 3.4e38, and casting it would
  // be undefined.
  if (std::abs(d) > std::numeric_limits<float>::max()) Fail(std::string(what) + " is out of range");
  return static_cast<float>(d);
}

// Case matters: "Began" is refused.
TouchPhase Phase(element value) {
  const std::string phase = String(value, "touch phase");
  if (phase == "began") return TouchPhase::Began;
  if (phase == "moved") return TouchPhase::Moved;
  if (phase == "stationary") return TouchPhase::Stationary;
  if (phase == "ended") return TouchPhase::Ended;
  if (phase == "canceled") return TouchPhase::Canceled;
  Fail("touch phase '" + phase + "' is not one of began, moved, stationary, ended, canceled");
}

// The moment, the condition and the number of events are settled first, so the branches below can
// rely on exactly one event being present.
InputTimeline::Entry ParseLine(simdjson::dom::parser& parser, std::string_view line) {
  element doc;
  if (auto error = parser.parse(line.data(), line.size()).get(doc)) Fail(std::string("malformed JSON: ") + simdjson::error_message(error));
  // The order must match the array of names below, since these values index its result.
  enum { Frame, Time, When, Key, Down, Mouse, Touches, Click, Pause, Message, Quit };
  const auto m = Members(Object(doc, "a line"),
                         std::array{"frame", "time", "when", "key", "down", "mouse", "touches", "click", "pause",
                                    "message", "quit"},
                         "the line");
  InputTimeline::Entry entry;
  // Equal presence means both or neither, so one comparison refuses both mistakes.
  if (m[Frame].has_value() == m[Time].has_value()) Fail("a line needs exactly one of \"frame\" and \"time\"");
  if (m[Frame]) entry.frame = Integer(*m[Frame], "\"frame\"", 0, std::numeric_limits<int64_t>::max());
  if (m[Time]) {
    entry.time = Number(*m[Time], "\"time\"");
    if (*entry.time < 0) Fail("\"time\" must not be negative");
  }
  if (m[When]) {
    // An added condition: once the moment has come, the entry still waits until Find gives a node
    // for this path.
    entry.when = String(*m[When], "\"when\"");
    if (entry.when.empty()) Fail("\"when\" must name a node path");
  }
  int events = 0;
  // Each member present adds 1, so a line with "key" and "click" counts 2 and is refused. "down"
  // is left out because it is part of a key event.
  for (int i : {Key, Mouse, Touches, Click, Pause, Message, Quit}) events += m[i].has_value();
  if (events != 1) Fail("a line needs exactly one event (key, mouse, touches, click, pause, message or quit)");
  if (m[Down] && !m[Key]) Fail("\"down\" belongs to a \"key\" event");

  if (m[Key]) {
    std::string key = String(*m[Key], "\"key\"");
    if (key.empty()) Fail("\"key\" must name a key");
    // Input::SetKey stores any name that is not empty, so a mistyped key would go unnoticed if it
    // got past this point.
    if (!Input::IsKeyName(key))
      Fail("\"key\" '" + key + "' is not a key name (A..Z, Alpha0..Alpha9, Escape, Return, Space, UpArrow, ...)");
    if (!m[Down]) Fail("a \"key\" event needs \"down\"");
    entry.event = InputTimeline::KeyEvent{std::move(key), Bool(*m[Down], "\"down\"")};
  } else if (m[Mouse]) {
    const auto mm = Members(Object(*m[Mouse], "\"mouse\""), std::array{"button", "down", "x", "y"}, "\"mouse\"");
    // "x" and "y" are not tested here because Float fails by itself on a missing member.
    if (!mm[0] || !mm[1]) Fail("\"mouse\" needs \"button\" and \"down\"");
    entry.event = InputTimeline::MouseEvent{static_cast<int>(Integer(*mm[0], "mouse \"button\"", 0, 2)),
                                            Bool(*mm[1], "mouse \"down\""), Float(mm[2], "mouse \"x\""),
                                            Float(mm[3], "mouse \"y\"")};
  } else if (m[Touches]) {
    simdjson::dom::array list;
    if (m[Touches]->get(list) != simdjson::SUCCESS) Fail("\"touches\" must be an array");
    // An empty array is allowed; SetTouches then replaces the current touches with none.
    InputTimeline::TouchEvent event;
    for (element item : list) {
      const auto t = Members(Object(item, "a touch"), std::array{"id", "x", "y", "phase"}, "a touch");
      if (!t[0] || !t[3]) Fail("a touch needs \"id\" and \"phase\"");
      Touch touch;
      touch.fingerId = static_cast<int>(Integer(*t[0], "touch \"id\"", 0, std::numeric_limits<int>::max()));
      touch.x = Float(t[1], "touch \"x\"");
      touch.y = Float(t[2], "touch \"y\"");
      touch.phase = Phase(*t[3]);
      // SetTouches matches a finger to its earlier position by id, so an id may appear only once
      // in a line.
      for (const Touch& other : event.touches)
        if (other.fingerId == touch.fingerId) Fail("touch id " + std::to_string(touch.fingerId) + " given twice");
      event.touches.push_back(touch);
    }
    entry.event = std::move(event);
  } else if (m[Click]) {
    // The JSON type picks the kind of click: an object is a screen point, a string a node path.
    if (m[Click]->is_object()) {
      const auto at = Members(Object(*m[Click], "\"click\""), std::array{"x", "y"}, "\"click\"");
      entry.event = InputTimeline::ClickAtEvent{Float(at[0], "click \"x\""), Float(at[1], "click \"y\"")};
    } else {
      std::string_view path;
      if (m[Click]->get(path) != simdjson::SUCCESS)
        Fail("\"click\" must be a node path or a screen point {\"x\", \"y\"}");
      if (path.empty()) Fail("\"click\" must name a node path");
      entry.event = InputTimeline::ClickEvent{std::string(path)};
    }
  } else if (m[Pause]) {
    entry.event = InputTimeline::PauseEvent{Bool(*m[Pause], "\"pause\"")};
  } else if (m[Message]) {
    // "text" may be left out and then becomes an empty string.
    const auto mm = Members(Object(*m[Message], "\"message\""), std::array{"node", "method", "text"}, "\"message\"");
    if (!mm[0] || !mm[1]) Fail("\"message\" needs \"node\" and \"method\"");
    entry.event = InputTimeline::MessageEvent{String(*mm[0], "message \"node\""), String(*mm[1], "message \"method\""),
                                              mm[2] ? String(*mm[2], "message \"text\"") : std::string()};
  } else {
    // The event carries no value, so false is refused instead of being taken as a quit.
    if (!Bool(*m[Quit], "\"quit\"")) Fail("\"quit\" must be true");
    entry.event = InputTimeline::QuitEvent{};
  }
  return entry;
}

// The set includes the carriage return, so files with Windows line endings read the same. The
// result is a view into the given text.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

InputTimeline ParseText(std::string_view text, const std::string& source) {
  // One parser serves all lines and reuses its buffers. Each parse invalidates the elements of the
  // line before, so an Entry must own its strings.
  simdjson::dom::parser parser;
  std::vector<InputTimeline::Entry> entries;
  // Lines apply in file order, so one due earlier than the line before it would be held back to that line's
  // moment; frames and times are checked each against their own kind.
  std::optional<int64_t> lastFrame;
  std::optional<double> lastTime;
  size_t lastFrameLine = 0, lastTimeLine = 0;
  size_t lineNumber = 0;
  size_t start = 0;
  // A final newline does not add an empty line: for "a\nb\n" the lines start at 0 and 2, then
  // start becomes 4, the size, and the loop ends.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Counted before blank and comment lines are skipped, so the number matches the file.
    ++lineNumber;
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.starts_with("//")) continue;
    try {
      InputTimeline::Entry entry = ParseLine(parser, line);
      if (entry.frame) {
        // Equal moments pass, so several events can share a frame: 5, 5, 8 is accepted, while 5,
        // 8, 7 fails at 7.
        if (lastFrame && *entry.frame < *lastFrame)
          Fail("frame " + std::to_string(*entry.frame) + " comes before frame " + std::to_string(*lastFrame) +
               " of line " + std::to_string(lastFrameLine) + ": lines must be in order");
        lastFrame = entry.frame;
        lastFrameLine = lineNumber;
      } else {
        if (lastTime && *entry.time < *lastTime)
          Fail("time " + SecondsText(*entry.time) + " comes before time " + SecondsText(*lastTime) + " of line " +
               std::to_string(lastTimeLine) + ": lines must be in order");
        lastTime = entry.time;
        lastTimeLine = lineNumber;
      }
      entries.push_back(std::move(entry));
    } catch (const LineError& e) {
      // The source is empty for Parse and brings its own leading space from Load, so no space is
      // put before it here.
      throw std::runtime_error("input timeline" + source + " line " + std::to_string(lineNumber) + ": " + e.what());
    }
  }
  return InputTimeline::FromEntries(std::move(entries));
}

}  // namespace

// Takes the entries as given, without the order check of ParseText. An entry placed before earlier
// ones holds them back until it is due itself.
InputTimeline InputTimeline::FromEntries(std::vector<Entry> entries) {
  InputTimeline timeline;
  timeline.m_entries = std::move(entries);
  return timeline;
}

InputTimeline InputTimeline::Parse(std::string_view text) { return ParseText(text, {}); }

InputTimeline InputTimeline::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("input timeline " + file.generic_string() + ": cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("input timeline " + file.generic_string() + ": cannot be read");
  return ParseText(text, " " + file.generic_string());
}

namespace {

// Compares with "at or after", so an entry that had to wait is not lost: one for frame 10 whose
// node first appears at frame 14 becomes due then. The node is looked up only once the moment has
// come.
bool Due(const InputTimeline::Entry& entry, Engine& engine) {
  const bool come = entry.frame ? engine.time().frameCount() >= *entry.frame : engine.time().time() >= *entry.time;
  return come && (entry.when.empty() || engine.Find(entry.when));
}

// std::visit picks the overload by event type, so a new kind of event needs one here before the
// code compiles.
struct Applier {
  Engine& engine;
  void operator()(const InputTimeline::KeyEvent& e) { engine.input().SetKey(e.key, e.down); }
  void operator()(const InputTimeline::MouseEvent& e) { engine.input().SetMouse(e.button, e.down, e.x, e.y); }
  void operator()(const InputTimeline::TouchEvent& e) { engine.input().SetTouches(e.touches); }
  void operator()(const InputTimeline::ClickEvent& e) {
    // Looked up when the event fires, since nodes can come and go after parsing. A missing one
    // costs a warning, and the timeline moves on.
    Node* node = engine.Find(e.path);
    if (!node) {
      LogOutput::Instance().Log(LogLevel::Warning, "input timeline: click: no active node at '" + e.path + "'");
      return;
    }
    ui::SendClick(*node);
  }
  void operator()(const InputTimeline::ClickAtEvent& e) { engine.ui().Click({e.x, e.y}); }
  void operator()(const InputTimeline::PauseEvent& e) { engine.SetPaused(e.paused); }
  void operator()(const InputTimeline::MessageEvent& e) { engine.SendPlatformMessage(e.node, e.method, e.text); }
  void operator()(const InputTimeline::QuitEvent&) { engine.Quit(); }
};

}  // namespace

// One call may run several entries or none, and the position is kept for the next call. Each entry
// is tested only after the one before it has run, so an event can bring about the node that the
// next entry waits for.
void InputTimeline::Apply(Engine& engine) {
  // File order: a later line never overtakes an earlier one that is not yet due.
  while (m_next < m_entries.size() && Due(m_entries[m_next], engine)) {
    // The index moves on before the event runs, so an event that throws is not repeated by the
    // next call.
    const Entry& entry = m_entries[m_next++];
    std::visit(Applier{engine}, entry.event);
  }
}

}  // namespace kiln
