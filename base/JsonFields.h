#pragma once
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Strata {

// Reads typed members of the package's JSON records and keeps the first error, named after the member
// ("bundles[3].crc must be a 32-bit unsigned integer"). Each read returns false once an error is kept.
class JsonFields {
 public:
  bool Int32(simdjson::dom::element value, std::string_view what, int32_t& out);
  bool Int64(simdjson::dom::element value, std::string_view what, int64_t& out);
  bool UInt32(simdjson::dom::element value, std::string_view what, uint32_t& out);
  bool UInt64(simdjson::dom::element value, std::string_view what, uint64_t& out);
  bool Bool(simdjson::dom::element value, std::string_view what, bool& out);
  bool String(simdjson::dom::element value, std::string_view what, std::string& out);
  bool Strings(simdjson::dom::element value, std::string_view what, std::vector<std::string>& out);
  bool Int32s(simdjson::dom::element value, std::string_view what, std::vector<int32_t>& out);
  bool Object(simdjson::dom::element value, std::string_view what, simdjson::dom::object& out);
  // Parses a whole record's text, which must be an object; `out` lives as long as the parser's document.
  bool Document(simdjson::dom::parser& parser, std::string_view json, std::string_view what, simdjson::dom::object& out);
  bool Array(simdjson::dom::element value, std::string_view what, simdjson::dom::array& out);

  // Later member names are those of element `index` of the array `array` ("bundles[3].crc"); the
  // full name is only put together for an error.
  void Within(std::string_view array, size_t index) {
    m_array = array;
    m_index = index;
  }
  void Outside() { m_array = {}; }

  bool Fail(std::string message);
  // "<member> must be <kind>", named like the reads name their members.
  bool Fail(std::string_view, std::string_view what, const char* kind) { return Expect(what, kind); }
  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

 private:
  bool Expect(std::string_view what, const char* kind);
  std::string m_error;
  std::string_view m_array;
  size_t m_index = 0;
};

// JSON text of the records the package writes: a quoted, escaped string appended to out.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace Strata
