#pragma once
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvid {

// Reads typed values of the shell's JSON documents and keeps the first error, named after the member's
// path ("bundles[3].crc must be a 32-bit unsigned integer"). Each read returns false once it fails; the
// error kept is always the first one.
class JsonReader {
 public:
  // While a scope lives, member names are those inside one member ("AppInfo.versionCode") or inside one
  // element of an array ("bundles[3].crc"). The full name is only put together for an error.
  class Scope {
   public:
    explicit Scope(JsonReader& reader) : m_reader(reader) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { m_reader.m_path.pop_back(); }

   private:
    JsonReader& m_reader;
  };
  [[nodiscard]] Scope Enter(std::string_view member) {
    m_path.push_back({member, 0, false});
    return Scope(*this);
  }
  [[nodiscard]] Scope Enter(std::string_view array, size_t index) {
    m_path.push_back({array, index, true});
    return Scope(*this);
  }

  // Parses a whole text; a fault is kept as "not valid JSON: <the parser's message>". `out` lives as long
  // as the parser's document.
  bool Parse(simdjson::dom::parser& parser, std::string_view json, simdjson::dom::element& out);
  // The same for a text that must be an object, named `what` when it is not.
  bool Document(simdjson::dom::parser& parser, std::string_view json, std::string_view what, simdjson::dom::object& out);

  bool Int32(simdjson::dom::element value, std::string_view what, int32_t& out);
  bool Int64(simdjson::dom::element value, std::string_view what, int64_t& out);
  bool UInt32(simdjson::dom::element value, std::string_view what, uint32_t& out);
  bool UInt64(simdjson::dom::element value, std::string_view what, uint64_t& out);
  bool Bool(simdjson::dom::element value, std::string_view what, bool& out);
  bool String(simdjson::dom::element value, std::string_view what, std::string& out);
  bool Strings(simdjson::dom::element value, std::string_view what, std::vector<std::string>& out);
  bool Int32s(simdjson::dom::element value, std::string_view what, std::vector<int32_t>& out);
  bool Object(simdjson::dom::element value, std::string_view what, simdjson::dom::object& out);
  bool Array(simdjson::dom::element value, std::string_view what, simdjson::dom::array& out);

  // Keeps `message` unless an error is kept already; returns false.
  bool Fail(std::string message);
  // "<name> must be <kind>".
  bool Mistyped(std::string_view what, std::string_view kind);
  // The full name of member `what` at the current place; `what` may be empty for the place itself.
  std::string Name(std::string_view what) const;

  bool ok() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // The kind of a value as errors name it: "an array", "an object", "a string", "null", "a boolean", "a number".
  static const char* KindOf(simdjson::dom::element value);

 private:
  struct Step {
    std::string_view name;
    size_t index;
    bool indexed;
  };
  std::vector<Step> m_path;
  std::string m_error;
};

}  // namespace Corvid
