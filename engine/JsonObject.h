/*
 * Builds JSON text straight into a string, with no tree in between. Each member call writes a
 * separator, the escaped key and then its value, and returns the object so that calls can be
 * chained. Keys are not checked for repeats.
 */
#pragma once
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kiln {

inline void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// A JSON object written member by member, in the order given.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value) {
    Key(key);
    AppendJsonString(m_out, value);
    return *this;
  }
  JsonObject& Number(std::string_view key, int64_t value) {
    Key(key);
    m_out += std::to_string(value);
    return *this;
  }
  JsonObject& Real(std::string_view key, double value) {
    Key(key);
    // The shortest text that reads back as the same number.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminator, so the text is appended by its end pointer.
    m_out.append(text, end);
    return *this;
  }
  // A value that is JSON text already.
  JsonObject& Raw(std::string_view key, std::string_view json) {
    Key(key);
    m_out += json;
    return *this;
  }
  // Leaves m_out open, so members can still be added and Close called again.
  std::string Close() const { return m_out + '}'; }

 private:
  void Key(std::string_view key) {
    // A length above 1 means a member already follows the opening brace.
    if (m_out.size() > 1) m_out += ',';
    AppendJsonString(m_out, key);
    m_out += ':';
  }
  std::string m_out = "{";
};

}  // namespace kiln
