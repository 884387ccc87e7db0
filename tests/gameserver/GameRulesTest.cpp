/*
 * Exercises ParseGameRules, which turns the JSON text of a rule file into the settings and the
 * rule list that the test server runs on. The parsed rules are the return value and the message
 * comes back through a reference, so the tests check both. One test reads a document with five
 * different actions, one reads an empty object, and a table of bad inputs pins the wording and the
 * place that the messages give. No server is started here.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/gameserver/GameServer.h"

namespace corvid::test {
namespace {

using Corvid::Tools::GameRule;
using Corvid::Tools::ParseGameRules;

// An index into the parsed list below is the rule's position in this document. The first rule
// leaves out "action" and is still read as a reply, so reply is the default.
TEST(GameRules, ReadsEveryKindOfRule) {
  // The hex text mixes upper and lower case and has spaces between the pairs; it must give the
  // three bytes 0x0a, 0x0b and 0xff. The fourth reply frame has no hex, text or echo, and its main
  // of 65535 is the highest number accepted.
  const std::string json = R"({"heartbeat": 0.5, "validateKey": "k3y",
    "rules": [
      {"main": 1, "sub": 2, "reply": [{"main": 1, "sub": 3, "hex": "0a 0B ff"}, {"main": 1, "sub": 4, "text": "hi"},
                                      {"main": 1, "sub": 5, "echo": true}, {"main": 65535, "sub": 0}],
       "repeat": 3, "trickle": true},
      {"main": 9, "sub": 1, "action": "close"},
      {"main": 9, "sub": 2, "action": "silent"},
      {"main": 9, "sub": 3, "action": "garbage", "bytes": 20},
      {"main": 9, "sub": 4, "action": "cut", "reply": [{"main": 9, "sub": 5, "text": "x"}]},
      {"main": 9, "sub": 6, "action": "cut"}]})";
  // Starts with old text, so the check below shows that a successful parse clears the message and
  // does not merely leave it alone.
  std::string error = "stale";
  const auto rules = ParseGameRules(json, error);
  ASSERT_TRUE(rules) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(rules->heartbeatSeconds, 0.5);
  EXPECT_EQ(rules->validateKey, "k3y");
  ASSERT_EQ(rules->rules.size(), 6u);

  const GameRule& reply = rules->rules[0];
  EXPECT_EQ(reply.action, GameRule::Action::Reply);
  EXPECT_EQ(reply.repeat, 3);
  EXPECT_TRUE(reply.trickle);
  ASSERT_EQ(reply.reply.size(), 4u);
  EXPECT_EQ(reply.reply[0].body, (std::vector<uint8_t>{0x0a, 0x0b, 0xff}));
  EXPECT_EQ(reply.reply[1].body, (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_TRUE(reply.reply[2].echo);
  EXPECT_TRUE(reply.reply[3].body.empty());
  EXPECT_FALSE(reply.reply[3].echo);
  EXPECT_EQ(reply.reply[3].main, 65535);

  EXPECT_EQ(rules->rules[1].action, GameRule::Action::Close);
  EXPECT_EQ(rules->rules[2].action, GameRule::Action::Silent);
  EXPECT_EQ(rules->rules[3].action, GameRule::Action::Garbage);
  EXPECT_EQ(rules->rules[3].garbageBytes, 20u);
  EXPECT_EQ(rules->rules[4].action, GameRule::Action::Cut);
  EXPECT_EQ(rules->rules[4].reply.size(), 1u);
  // A cut rule may leave out its reply, whereas a reply rule without a frame is refused in the
  // table further down.
  EXPECT_TRUE(rules->rules[5].reply.empty());
}

// The three top-level keys are all optional. A heartbeat of 0 means that no heartbeats are sent,
// so a file without that key gets none.
TEST(GameRules, AnEmptyObjectMeansNoRules) {
  std::string error;
  const auto rules = ParseGameRules("{}", error);
  ASSERT_TRUE(rules) << error;
  EXPECT_EQ(rules->heartbeatSeconds, 0);
  EXPECT_EQ(rules->validateKey, "");
  EXPECT_TRUE(rules->rules.empty());
}

// Each bad input gives one error that names where it went wrong.
TEST(GameRules, RefusesMalformedFilesNamingThePlace) {
  // Two hex digits make one byte, so this is a body of 65523 bytes. With the 13-byte header the
  // frame would take 65536 bytes, one more than the 65535 that fit.
  const std::string big(2 * 65523, 'a');
  const struct {
    std::string json;
    std::string error;  // a part of the message
  } cases[] = {
      {"", "not valid JSON"},
      {R"({"rules": [)", "not valid JSON"},
      {"{\n\"heartbeat\": 5\n\"rules\": []}", "not valid JSON at line 3, column 1: "},
      {"[]", "one JSON object"},
      {R"({"heartbit": 5})", "unknown key 'heartbit'"},
      {R"({"heartbeat": 1, "heartbeat": 2})", "given twice"},
      {R"({"heartbeat": "5"})", "heartbeat: must be a number"},
      {R"({"heartbeat": -1})", "heartbeat: must be a number"},
      {R"({"validateKey": 5})", "validateKey: must be a string"},
      {R"({"rules": {}})", "rules: must be a list"},
      {R"({"rules": [5]})", "rules[0]: must be an object"},
      {R"({"rules": [{"sub": 1, "action": "close"}]})", "rules[0].main: missing"},
      {R"({"rules": [{"main": 65536, "sub": 1, "action": "close"}]})", "rules[0].main: must be an integer from 0 to 65535"},
      {R"({"rules": [{"main": -1, "sub": 1, "action": "close"}]})", "rules[0].main: must be an integer"},
      {R"({"rules": [{"main": 1.5, "sub": 1, "action": "close"}]})", "rules[0].main: must be an integer"},
      {R"({"rules": [{"main": 1, "sub": "2", "action": "close"}]})", "rules[0].sub: must be an integer"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "explode"}]})", "rules[0].action: must be one of"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "close", "colour": 1}]})", "rules[0]: unknown key 'colour'"},
      {R"({"rules": [{"main": 1, "sub": 1}]})", "rules[0].reply: a reply rule needs at least one frame"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": []}]})", "rules[0].reply: a reply rule needs"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": {}}]})", "rules[0].reply: must be a list"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1}]}]})", "rules[0].reply[0].sub: missing"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "hex": "0g"}]}]})",
       "rules[0].reply[0].hex: bad hex at character 1"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "hex": "0a0"}]}]})",
       "rules[0].reply[0].hex: bad hex at character 3"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "hex": 10}]}]})",
       "rules[0].reply[0].hex: must be a string"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "hex": "0a", "text": "a"}]}]})",
       "rules[0].reply[0]: give at most one of"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "echo": 1}]}]})",
       "rules[0].reply[0].echo: must be true or false"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2, "hex": ")" + big + R"("}]}]})",
       "does not fit one frame"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2}], "repeat": 0}]})",
       "rules[0].repeat: must be an integer from 1"},
      {R"({"rules": [{"main": 1, "sub": 1, "reply": [{"main": 1, "sub": 2}], "trickle": "yes"}]})",
       "rules[0].trickle: must be true or false"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "garbage", "bytes": 0}]})", "rules[0].bytes: must be an integer from 1"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "garbage", "bytes": 65536}]})", "rules[0].bytes: must be an integer"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "close", "bytes": 5}]})", "rules[0].bytes: applies only to"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "garbage", "reply": []}]})", "rules[0].reply: applies only to"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "cut", "repeat": 2}]})", "rules[0].repeat: applies only to"},
      {R"({"rules": [{"main": 1, "sub": 1, "action": "close"}, {"main": 2, "sub": 1, "action": 3}]})",
       "rules[1].action: must be a string"},
  };
  for (const auto& c : cases) {
    // Cut short, because the oversized hex case would otherwise put more than 131000 characters
    // into a failure message.
    SCOPED_TRACE(c.json.substr(0, 120));
    std::string error;
    EXPECT_FALSE(ParseGameRules(c.json, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The message must stay on one line even when the input itself has line breaks.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvid::test
