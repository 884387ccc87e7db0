/*
 * Checks each JSON value strictly before it reaches a typed member. A caller takes the object from
 * Parse, then passes each value to the Read overload that matches its target; mismatches end in
 * Fail, which throws. The parser owns the document, so another Parse on the same reader replaces
 * what an earlier object refers to.
 */
#include "platform/SDKJson.h"

#include <limits>

#include "base/ScriptError.h"

std::optional<simdjson::dom::object> SDKJson::Parse(std::string_view json) {
  simdjson::dom::element doc;
  // The text itself stays out of the error: an AppInfo carries device identifiers.
  if (auto error = m_parser.parse(json.data(), json.size()).get(doc))
    throw Corvid::ScriptError(m_record + " is not valid JSON: " + simdjson::error_message(error));
  // Null is tested before the object check, which would otherwise reject it as a wrong type.
  if (doc.is_null()) return std::nullopt;
  simdjson::dom::object object;
  if (doc.get(object) != simdjson::SUCCESS) throw Corvid::ScriptError(m_record + " must be a JSON object");
  return object;
}

void SDKJson::Fail(std::string_view member, const char* kind) const {
  throw Corvid::ScriptError(m_record + "." + std::string(member) + " must be " + kind);
}

void SDKJson::Read(simdjson::dom::element value, std::string_view member, std::string& out) const {
  if (value.is_null()) return;
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) Fail(member, "a text");
  // Copies the text, since the view points into the parser's memory.
  out = std::string(text);
}

void SDKJson::Read(simdjson::dom::element value, std::string_view member, int32_t& out) const {
  if (value.is_null()) return;
  int64_t number = 0;
  // The value is read as 64 bits first so that the range can be tested: 2147483648 is one above
  // the 32-bit maximum and fails here instead of wrapping to a negative number.
  if (value.get(number) != simdjson::SUCCESS || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    Fail(member, "a 32-bit integer");
  out = static_cast<int32_t>(number);
}

void SDKJson::Read(simdjson::dom::element value, std::string_view member, int64_t& out) const {
  if (value.is_null()) return;
  if (value.get(out) != simdjson::SUCCESS) Fail(member, "a 64-bit integer");
}

void SDKJson::Read(simdjson::dom::element value, std::string_view member, std::vector<std::string>& out) const {
  if (value.is_null()) return;
  simdjson::dom::array array;
  if (value.get(array) != simdjson::SUCCESS) Fail(member, "a list of texts");
  // Collected in a local list so that a failure midway leaves the target untouched: ["a", 5]
  // throws at the 5 and out keeps its old entries.
  std::vector<std::string> texts;
  for (auto entry : array) {
    std::string_view text;
    if (entry.get(text) != simdjson::SUCCESS) Fail(member, "a list of texts");
    texts.emplace_back(text);
  }
  out = std::move(texts);
}
