/*
 * Turns simdjson DOM values into plain C++ values, checking type and range on the way. A failed
 * read goes through Expect, which builds the member's name, and then Fail, which stores the text
 * and returns false, so a read can return that result directly. The array name and index set by
 * the caller only affect error texts. A good read returns true even after an earlier failure, so
 * ok() is the test for a whole record.
 */
#include "base/JsonFields.h"

#include <limits>

namespace Strata {

using simdjson::SUCCESS;

bool JsonFields::Fail(std::string message) {
  // Later messages are dropped, so the kept one points at the first fault.
  if (m_error.empty()) m_error = std::move(message);
  return false;
}

bool JsonFields::Expect(std::string_view what, const char* kind) {
  std::string name;
  // With array "bundles" and index 3, "crc" becomes "bundles[3].crc"; an empty member name gives
  // "bundles[3]" without the dot.
  if (!m_array.empty()) name = std::string(m_array) + "[" + std::to_string(m_index) + "]" + (what.empty() ? "" : ".");
  return Fail(name + std::string(what) + " must be " + kind);
}

bool JsonFields::Int32(simdjson::dom::element value, std::string_view what, int32_t& out) {
  // Read at 64 bits first, so that 2147483648 is seen whole and refused instead of wrapping to a
  // negative number. The output is written only after the check.
  int64_t v = 0;
  if (value.get(v) != SUCCESS || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return Expect(what, "a 32-bit integer");
  out = static_cast<int32_t>(v);
  return true;
}

bool JsonFields::Int64(simdjson::dom::element value, std::string_view what, int64_t& out) {
  if (value.get(out) != SUCCESS) return Expect(what, "a 64-bit integer");
  return true;
}

bool JsonFields::UInt32(simdjson::dom::element value, std::string_view what, uint32_t& out) {
  uint64_t v = 0;
  // A negative number already fails the unsigned read; 4294967296 passes it and is stopped by the
  // range test.
  if (value.get(v) != SUCCESS || v > std::numeric_limits<uint32_t>::max())
    return Expect(what, "a 32-bit unsigned integer");
  out = static_cast<uint32_t>(v);
  return true;
}

bool JsonFields::UInt64(simdjson::dom::element value, std::string_view what, uint64_t& out) {
  if (value.get(out) != SUCCESS) return Expect(what, "a 64-bit unsigned integer");
  return true;
}

bool JsonFields::Bool(simdjson::dom::element value, std::string_view what, bool& out) {
  if (value.get(out) != SUCCESS) return Expect(what, "true or false");
  return true;
}

bool JsonFields::String(simdjson::dom::element value, std::string_view what, std::string& out) {
  std::string_view text;
  if (value.get(text) != SUCCESS) return Expect(what, "a string");
  // The view points into the parser's document, so the text is copied to outlive it.
  out.assign(text);
  return true;
}

bool JsonFields::Strings(simdjson::dom::element value, std::string_view what, std::vector<std::string>& out) {
  simdjson::dom::array array;
  if (!Array(value, what, array)) return false;
  // Old content goes only once the value is known to be an array. A wrong item later stops the
  // loop with the earlier items already stored: ["a", 1] fails and leaves "a".
  out.clear();
  out.reserve(array.size());
  for (simdjson::dom::element item : array) {
    std::string_view text;
    if (item.get(text) != SUCCESS) return Expect(what, "an array of strings");
    out.emplace_back(text);
  }
  return true;
}

bool JsonFields::Int32s(simdjson::dom::element value, std::string_view what, std::vector<int32_t>& out) {
  simdjson::dom::array array;
  if (!Array(value, what, array)) return false;
  out.clear();
  out.reserve(array.size());
  for (simdjson::dom::element item : array) {
    int64_t v = 0;
    if (item.get(v) != SUCCESS || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      return Expect(what, "an array of 32-bit integers");
    out.push_back(static_cast<int32_t>(v));
  }
  return true;
}

bool JsonFields::Object(simdjson::dom::element value, std::string_view what, simdjson::dom::object& out) {
  if (value.get(out) != SUCCESS) return Expect(what, "an object");
  return true;
}

bool JsonFields::Array(simdjson::dom::element value, std::string_view what, simdjson::dom::array& out) {
  if (value.get(out) != SUCCESS) return Expect(what, "an array");
  return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // pass as control characters and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

bool JsonFields::Document(simdjson::dom::parser& parser, std::string_view json, std::string_view what,
                          simdjson::dom::object& out) {
  simdjson::dom::element root;
  // Any code other than SUCCESS, which is zero, enters the branch, and the parser's own message is
  // added to the error.
  if (auto error = parser.parse(json.data(), json.size()).get(root))
    return Fail(std::string("not valid JSON: ") + simdjson::error_message(error));
  return Object(root, what, out);
}

}  // namespace Strata
