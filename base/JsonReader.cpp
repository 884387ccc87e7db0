/*
 * Reads typed values out of simdjson DOM elements and reports failures by the member's full path.
 * Scopes push and pop steps on a shared path stack; a failing read calls Mistyped, which joins
 * that stack with the member name and hands the text to Fail. Steps hold views, not copies, so the
 * names given to Enter must outlive their scope. Scopes must also end in reverse order of entry,
 * because each one pops the last step.
 */
#include "base/JsonReader.h"

#include <limits>

namespace Corvid {

using simdjson::SUCCESS;

namespace {

// Shared by the single and list reads, which word their errors differently. The number is fetched
// as 64 bits, so 2147483648 is refused rather than wrapped, and a refused value leaves the output
// alone.
bool ToInt32(simdjson::dom::element value, int32_t& out) {
  int64_t v = 0;
  if (value.get(v) != SUCCESS || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool JsonReader::Fail(std::string message) {
  // The first message wins; the constant false lets callers return this call directly.
  if (m_error.empty()) m_error = std::move(message);
  return false;
}

// Steps "a" and "b" at index 2 with member "c" give "a.b[2].c". An empty member gives "a.b[2]",
// and an empty path gives just the member, so no stray dot appears.
std::string JsonReader::Name(std::string_view what) const {
  std::string name;
  for (const Step& step : m_path) {
    if (!name.empty()) name += '.';
    name += step.name;
    if (step.indexed) name += "[" + std::to_string(step.index) + "]";
  }
  if (!name.empty() && !what.empty()) name += '.';
  name += what;
  return name;
}

bool JsonReader::Mistyped(std::string_view what, std::string_view kind) {
  // Fail would drop a second message anyway; leaving here saves building the path for it.
  if (!m_error.empty()) return false;
  return Fail(Name(what) + " must be " + std::string(kind));
}

bool JsonReader::Parse(simdjson::dom::parser& parser, std::string_view json, simdjson::dom::element& out) {
  if (auto error = parser.parse(json.data(), json.size()).get(out))
    return Fail(std::string("not valid JSON: ") + simdjson::error_message(error));
  return true;
}

bool JsonReader::Document(simdjson::dom::parser& parser, std::string_view json, std::string_view what,
                          simdjson::dom::object& out) {
  simdjson::dom::element root;
  // The object check runs only after a good parse, so root is never read unset.
  return Parse(parser, json, root) && Object(root, what, out);
}

bool JsonReader::Int32(simdjson::dom::element value, std::string_view what, int32_t& out) {
  // Mistyped returns false in every case, so the right side records the error without turning a
  // failure into success.
  return ToInt32(value, out) || Mistyped(what, "a 32-bit integer");
}

bool JsonReader::Int64(simdjson::dom::element value, std::string_view what, int64_t& out) {
  return value.get(out) == SUCCESS || Mistyped(what, "a 64-bit integer");
}

bool JsonReader::UInt32(simdjson::dom::element value, std::string_view what, uint32_t& out) {
  uint64_t v = 0;
  // A negative number fails the unsigned read itself, so only the upper bound is tested here.
  if (value.get(v) != SUCCESS || v > std::numeric_limits<uint32_t>::max())
    return Mistyped(what, "a 32-bit unsigned integer");
  out = static_cast<uint32_t>(v);
  return true;
}

bool JsonReader::UInt64(simdjson::dom::element value, std::string_view what, uint64_t& out) {
  return value.get(out) == SUCCESS || Mistyped(what, "a 64-bit unsigned integer");
}

bool JsonReader::Bool(simdjson::dom::element value, std::string_view what, bool& out) {
  return value.get(out) == SUCCESS || Mistyped(what, "true or false");
}

bool JsonReader::String(simdjson::dom::element value, std::string_view what, std::string& out) {
  std::string_view text;
  if (value.get(text) != SUCCESS) return Mistyped(what, "a string");
  // Copied because the view belongs to the parser's document.
  out.assign(text);
  return true;
}

// Lists are filled apart and moved in whole: a failed read leaves `out` as it was.
bool JsonReader::Strings(simdjson::dom::element value, std::string_view what, std::vector<std::string>& out) {
  simdjson::dom::array array;
  if (!Array(value, what, array)) return false;
  std::vector<std::string> items;
  items.reserve(array.size());
  for (simdjson::dom::element item : array) {
    std::string_view text;
    // The error names the list as a whole, not the position of the wrong item.
    if (item.get(text) != SUCCESS) return Mistyped(what, "an array of strings");
    items.emplace_back(text);
  }
  out = std::move(items);
  return true;
}

bool JsonReader::Int32s(simdjson::dom::element value, std::string_view what, std::vector<int32_t>& out) {
  simdjson::dom::array array;
  if (!Array(value, what, array)) return false;
  std::vector<int32_t> items;
  items.reserve(array.size());
  for (simdjson::dom::element item : array) {
    int32_t number = 0;
    // Items are held to the same 32-bit range as a single number; one bad item fails the whole
    // list.
    if (!ToInt32(item, number)) return Mistyped(what, "an array of 32-bit integers");
    items.push_back(number);
  }
  out = std::move(items);
  return true;
}

bool JsonReader::Object(simdjson::dom::element value, std::string_view what, simdjson::dom::object& out) {
  return value.get(out) == SUCCESS || Mistyped(what, "an object");
}

bool JsonReader::Array(simdjson::dom::element value, std::string_view what, simdjson::dom::array& out) {
  return value.get(out) == SUCCESS || Mistyped(what, "an array");
}

const char* JsonReader::KindOf(simdjson::dom::element value) {
  switch (value.type()) {
    case simdjson::dom::element_type::ARRAY: return "an array";
    case simdjson::dom::element_type::OBJECT: return "an object";
    case simdjson::dom::element_type::STRING: return "a string";
    case simdjson::dom::element_type::NULL_VALUE: return "null";
    case simdjson::dom::element_type::BOOL: return "a boolean";
    // Signed, unsigned and floating-point numbers all end up here.
    default: return "a number";
  }
}

}  // namespace Corvid
