/*
 * Builds JSON text in one string while a stack remembers each open container's layout and whether
 * it is still empty. Values, keys and opening brackets first pass through BeforeValue, which adds
 * the separator. Callers must pair each Begin with its End and put a Key before each object
 * member, since the writer does not check the order.
 */
#include "base/JsonWriter.h"

#include <charconv>

namespace Corvid {

namespace {

template <typename Number>
void AppendNumber(std::string& out, Number number) {
  // The longest 64-bit numbers take 20 characters, sign included, so they fit. to_chars adds no
  // terminator, hence the append up to its end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

void AppendString(std::string& out, std::string_view text) {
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
        // The cast keeps UTF-8 bytes, negative where char is signed, out of the escape branch.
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

}  // namespace

void JsonWriter::BeforeValue() {
  // Key has already placed the separator for the pair, so its value clears the flag and adds
  // nothing.
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_open.empty()) return;
  Open& open = m_open.back();
  // A second item gets ", " in Spaced and a comma plus line break in Lines; a first item in Lines
  // gets the break alone.
  if (!open.empty) m_out += open.layout == Layout::Spaced ? ", " : ",";
  if (open.layout == Layout::Lines) m_out += '\n';
  open.empty = false;
}

JsonWriter& JsonWriter::BeginObject(Layout layout) {
  BeforeValue();
  m_out += '{';
  // Pushed after BeforeValue, so that the separator is decided by the parent container and not by
  // the new one.
  m_open.push_back({layout, true});
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  // Needs an open container, as popping an empty vector is undefined.
  m_open.pop_back();
  m_out += '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray(Layout layout) {
  BeforeValue();
  m_out += '[';
  m_open.push_back({layout, true});
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_open.pop_back();
  m_out += ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendString(m_out, name);
  m_out += ':';
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendString(m_out, text);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t number) {
  BeforeValue();
  AppendNumber(m_out, number);
  return *this;
}

JsonWriter& JsonWriter::UInt(uint64_t number) {
  BeforeValue();
  AppendNumber(m_out, number);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool flag) {
  BeforeValue();
  m_out += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::EndLine() {
  // Bypasses BeforeValue, so the break does not count as an item.
  m_out += '\n';
  return *this;
}

}  // namespace Corvid
