/*
 * Reads the game server's JSON rule file into GameRules and refuses anything it does not know.
 * LoadGameRules reads the text and ParseGameRules parses it; below them Parse, ParseRule and
 * ParseFrame walk down the document, each passing on the place it has reached, such as
 * "rules[0].reply[1]". The first problem throws a RuleError through all levels, and ParseGameRules
 * turns it into an error text, so no half-filled rules get out.
 */
#include <simdjson.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "engine/JsonErrorPlace.h"
#include "net/DataAnalyzer.h"
#include "tools/gameserver/GameServer.h"

namespace Corvid::Tools {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// The largest body that still fits one frame.
constexpr size_t kMaxBody = DataAnalyzer::MaxFrameSize - DataAnalyzer::HeadSize;
constexpr int64_t kMaxRepeat = 10'000'000;
// The same upper bound as the --heartbeat switch of the game command.
constexpr double kMaxHeartbeat = 86400;

// Thrown only inside this file and caught by ParseGameRules; carries the place and the problem.
struct RuleError {
  std::string text;
};

// Being noreturn, it lets ParseAction and the lambda in ParseRule end without a return value. An
// empty place stands for the document as a whole and adds no prefix.
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
  throw RuleError{place.empty() ? problem : place + ": " + problem};
}

// "rules[2]" and "main" give "rules[2].main"; at the top level the key stands alone.
std::string Member(const std::string& place, std::string_view key) {
  return place.empty() ? std::string(key) : place + "." + std::string(key);
}

// Every key of the object must be one of `allowed`, and none may repeat.
void CheckKeys(const object& obj, const std::string& place, std::initializer_list<std::string_view> allowed) {
  // simdjson keeps repeated keys and a lookup finds the first, so without this set a second value
  // would be dropped silently.
  std::set<std::string_view> seen;
  for (auto field : obj) {
    bool known = false;
    for (auto key : allowed) known = known || key == field.key;
    if (!known) Fail(place, "unknown key '" + std::string(field.key) + "'");
    if (!seen.insert(field.key).second) Fail(place, "key '" + std::string(field.key) + "' given twice");
  }
}

// Tests presence only: a key whose value is null counts as given, and its type is judged by
// whoever reads it.
bool Has(const object& obj, std::string_view key) {
  element value;
  return obj[key].get(value) == simdjson::SUCCESS;
}

// Both bounds are inclusive. A missing key is an error here, so callers test optional keys first.
int64_t Integer(const object& obj, std::string_view key, const std::string& place, int64_t min, int64_t max) {
  const std::string at = Member(place, key);
  element value;
  if (obj[key].get(value) != simdjson::SUCCESS) Fail(at, "missing");
  int64_t number = 0;
  if (value.get(number) != simdjson::SUCCESS || number < min || number > max)
    Fail(at, "must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
  return number;
}

// The range check makes the cast lossless: 65535 passes and 65536 is refused instead of wrapping
// to 0.
uint16_t Command(const object& obj, std::string_view key, const std::string& place) {
  return static_cast<uint16_t>(Integer(obj, key, place, 0, std::numeric_limits<uint16_t>::max()));
}

// The view points into the parser's memory, so callers must copy what they keep before Parse
// returns.
std::string_view Text(element value, const std::string& at) {
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) Fail(at, "must be a string");
  return text;
}

bool Bool(element value, const std::string& at) {
  bool flag = false;
  if (value.get(flag) != simdjson::SUCCESS) Fail(at, "must be true or false");
  return flag;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hex digits; spaces between pairs are allowed for readability.
std::vector<uint8_t> Hex(std::string_view text, const std::string& at) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    // A lone last digit has no partner and gets -1, so it fails like a wrong character. "0A ff"
    // gives 10 and 255, but "0 A" fails at character 1 because a space may not split a pair.
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) Fail(at, "bad hex at character " + std::to_string(i + 1) + ": pairs of hex digits expected");
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    i += 2;
  }
  return bytes;
}

GameRule::Frame ParseFrame(element value, const std::string& place) {
  object obj;
  if (value.get(obj) != simdjson::SUCCESS) Fail(place, "must be an object");
  CheckKeys(obj, place, {"main", "sub", "hex", "text", "echo"});
  GameRule::Frame frame;
  frame.main = Command(obj, "main", place);
  frame.sub = Command(obj, "sub", place);
  // Presence is counted, not the value, so "echo": false beside "text" is refused too. With none
  // of the three the body stays empty.
  if (Has(obj, "hex") + Has(obj, "text") + Has(obj, "echo") > 1) Fail(place, "give at most one of 'hex', 'text' and 'echo'");
  element body;
  if (obj["hex"].get(body) == simdjson::SUCCESS) {
    frame.body = Hex(Text(body, Member(place, "hex")), Member(place, "hex"));
  } else if (obj["text"].get(body) == simdjson::SUCCESS) {
    const std::string_view text = Text(body, Member(place, "text"));
    frame.body.assign(text.begin(), text.end());
  } else if (obj["echo"].get(body) == simdjson::SUCCESS) {
    frame.echo = Bool(body, Member(place, "echo"));
  }
  // Only bodies written in the file can be measured here; an echo frame has an empty body at this
  // point and passes.
  if (frame.body.size() > kMaxBody)
    Fail(place, "a body of " + std::to_string(frame.body.size()) + " bytes does not fit one frame (at most " +
                    std::to_string(kMaxBody) + ")");
  return frame;
}

GameRule::Action ParseAction(std::string_view name, const std::string& at) {
  if (name == "reply") return GameRule::Action::Reply;
  if (name == "close") return GameRule::Action::Close;
  if (name == "silent") return GameRule::Action::Silent;
  if (name == "garbage") return GameRule::Action::Garbage;
  if (name == "cut") return GameRule::Action::Cut;
  Fail(at, "must be one of reply, close, silent, garbage, cut");
}

GameRule ParseRule(element value, const std::string& place) {
  object obj;
  if (value.get(obj) != simdjson::SUCCESS) Fail(place, "must be an object");
  CheckKeys(obj, place, {"main", "sub", "action", "reply", "repeat", "trickle", "bytes"});
  GameRule rule;
  rule.main = Command(obj, "main", place);
  rule.sub = Command(obj, "sub", place);
  element field;
  // The action has to be known before the keys below, since onlyFor compares them with it. Left
  // out, it keeps the default of GameRule.
  if (obj["action"].get(field) == simdjson::SUCCESS)
    rule.action = ParseAction(Text(field, Member(place, "action")), Member(place, "action"));

  using Action = GameRule::Action;
  // Gives false when the key is absent and true when it suits the action; a key that does not suit
  // throws, so a setting without effect is reported rather than ignored.
  const auto onlyFor = [&](std::string_view key, std::initializer_list<Action> actions, const char* which) {
    if (!Has(obj, key)) return false;
    for (Action a : actions)
      if (a == rule.action) return true;
    Fail(Member(place, key), std::string("applies only to ") + which);
  };
  if (onlyFor("reply", {Action::Reply, Action::Cut}, "the actions reply and cut")) {
    simdjson::dom::array frames;
    if (obj["reply"].get(frames) != simdjson::SUCCESS) Fail(Member(place, "reply"), "must be a list of frames");
    size_t i = 0;
    for (element frame : frames) rule.reply.push_back(ParseFrame(frame, Member(place, "reply") + "[" + std::to_string(i++) + "]"));
  }
  // Catches both a missing list and an empty one. A cut rule may go without frames.
  if (rule.action == Action::Reply && rule.reply.empty()) Fail(Member(place, "reply"), "a reply rule needs at least one frame");
  if (onlyFor("repeat", {Action::Reply}, "the action reply"))
    rule.repeat = static_cast<int>(Integer(obj, "repeat", place, 1, kMaxRepeat));
  if (onlyFor("trickle", {Action::Reply}, "the action reply")) {
    if (obj["trickle"].get(field) == simdjson::SUCCESS) rule.trickle = Bool(field, Member(place, "trickle"));
  }
  // The upper bound is a whole frame, head included, unlike kMaxBody, which leaves room for the
  // head.
  if (onlyFor("bytes", {Action::Garbage}, "the action garbage"))
    rule.garbageBytes = static_cast<size_t>(Integer(obj, "bytes", place, 1, DataAnalyzer::MaxFrameSize));
  return rule;
}

GameRules Parse(std::string_view json) {
  // Every element and string view used below belongs to this parser, so it must live until the
  // rules are built.
  simdjson::dom::parser parser;
  element doc;
  // simdjson may read a little past the end of its input, hence the padded copy; the error place
  // is still worked out on the original text.
  const simdjson::padded_string padded(json);
  if (auto error = parser.parse(padded).get(doc)) Fail("", "not valid JSON at " + kiln::JsonSyntaxError(json, error));
  object top;
  if (doc.get(top) != simdjson::SUCCESS) Fail("", "the rule file must hold one JSON object");
  CheckKeys(top, "", {"heartbeat", "validateKey", "rules"});

  // All three keys are optional, and one left out keeps the default of GameRules.
  GameRules rules;
  element field;
  if (top["heartbeat"].get(field) == simdjson::SUCCESS) {
    double seconds = 0;
    // Whole numbers are accepted as well as fractions, so 30 and 0.5 both pass.
    if (field.get(seconds) != simdjson::SUCCESS || !(seconds >= 0 && seconds <= kMaxHeartbeat))
      Fail("heartbeat", "must be a number of seconds from 0 to " + std::to_string(static_cast<int>(kMaxHeartbeat)));
    rules.heartbeatSeconds = seconds;
  }
  if (top["validateKey"].get(field) == simdjson::SUCCESS) rules.validateKey = std::string(Text(field, "validateKey"));
  if (top["rules"].get(field) == simdjson::SUCCESS) {
    simdjson::dom::array list;
    if (field.get(list) != simdjson::SUCCESS) Fail("rules", "must be a list of rules");
    size_t i = 0;
    for (element rule : list) rules.rules.push_back(ParseRule(rule, "rules[" + std::to_string(i++) + "]"));
  }
  return rules;
}

}  // namespace

// Only RuleError becomes an error text; other exceptions, such as running out of memory, pass
// through to the caller. On success any old error is cleared.
std::optional<GameRules> ParseGameRules(std::string_view json, std::string& error) {
  try {
    GameRules rules = Parse(json);
    error.clear();
    return rules;
  } catch (const RuleError& e) {
    error = e.text;
    return std::nullopt;
  }
}

std::optional<GameRules> LoadGameRules(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the rule file " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file arrives as empty text and fails as invalid JSON. The path is put in front of the
  // error because the parser does not know it.
  auto rules = ParseGameRules(text.str(), error);
  if (!rules) error = path + ": " + error;
  return rules;
}

}  // namespace Corvid::Tools
