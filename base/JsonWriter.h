#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvid {

// Writes JSON text for the shell's records: values, arrays and objects, with the commas put in for the
// caller. Strings are written as given (UTF-8) with quotes, backslashes and control characters escaped.
class JsonWriter {
 public:
  // How a container's items are laid out: "[1,2]", "[1, 2]", or every item on a line of its own ("[\n1,\n2]").
  enum class Layout { Compact, Spaced, Lines };

  JsonWriter& BeginObject(Layout layout = Layout::Compact);
  JsonWriter& EndObject();
  JsonWriter& BeginArray(Layout layout = Layout::Compact);
  JsonWriter& EndArray();
  // The next value is that of member `name` of the open object.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t number);
  JsonWriter& UInt(uint64_t number);
  JsonWriter& Bool(bool flag);

  // Appends a line break after the text, for files read by people as well.
  JsonWriter& EndLine();

  const std::string& text() const { return m_out; }
  std::string Take() { return std::move(m_out); }

 private:
  struct Open {
    Layout layout;
    bool empty;
  };
  // Puts in what goes before a value: the separator after an earlier item, nothing after a key.
  void BeforeValue();

  std::string m_out;
  std::vector<Open> m_open;
  bool m_afterKey = false;
};

}  // namespace Corvid
