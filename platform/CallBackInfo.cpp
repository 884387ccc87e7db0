/*
 * Turns the JSON text of a platform answer into a CallBackInfo by walking the object's members
 * once and filling the field that each known key names. Unknown keys are skipped, and missing ones
 * leave the defaults.
 */
#include "platform/CallBackInfo.h"

#include "base/JsonReader.h"
#include "base/ScriptError.h"

std::optional<CallBackInfo> CallBackInfo::FromJson(std::string_view json) {
  Corvid::JsonReader reader;
  // Owns the memory that root and its values point into, so it must outlive the loop.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The text itself stays out of the error: the answer carries an AppInfo with device identifiers.
  if (!reader.Parse(parser, json, root)) throw Corvid::ScriptError("CallBackInfo is " + reader.error());
  if (root.is_null()) return std::nullopt;
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) throw Corvid::ScriptError("CallBackInfo must be a JSON object");
  const auto scope = reader.Enter("CallBackInfo");
  CallBackInfo info;
  for (auto [key, value] : object) {
    if (value.is_null()) continue;  // keeps the default
    if (key == "code")
      reader.Int32(value, key, info.code);
    else if (key == "msg")
      reader.String(value, key, info.msg);
    else if (key == "param")
      reader.String(value, key, info.param);
    else if (key == "paramArr")
      reader.Strings(value, key, info.paramArr);
    else if (key == "msgbody")
      info.msgbody = simdjson::minify(value);
    // Checked after each member, so the first mistyped one ends the parse.
    if (!reader.ok()) throw Corvid::ScriptError(reader.error());
  }
  return info;
}
