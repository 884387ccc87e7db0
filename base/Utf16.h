#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversions for packet fields and text measuring. Bad input never throws: each bad
// UTF-8 sequence (its maximal valid prefix) and each unpaired surrogate becomes U+FFFD.
namespace Corvid::Utf16 {

// One code point from [p, end), advancing p; p < end.
inline char32_t DecodeOne(const uint8_t*& p, const uint8_t* end) {
  const uint8_t b0 = *p++;
  if (b0 < 0x80) return b0;
  int need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < need; ++i) {
    // The offending byte is not consumed: it starts the next sequence.
    if (p == end || *p < lo || *p > hi) return 0xFFFD;
    cp = (cp << 6) | (*p++ & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

// White space as the platform's text trimming knows it (Unicode White_Space).
constexpr bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Writes the UTF-16LE bytes of utf8 to out, which holds at least 2 * utf8.size() bytes; returns the count.
size_t EncodeUtf16LE(std::string_view utf8, char* out);
// Writes the UTF-8 of `units` UTF-16LE code units at data to out, which holds at least 3 * units bytes.
size_t EncodeUtf8(const char* data, size_t units, char* out);

// Whole-text forms, for measuring and cutting texts in code units.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view bytes);
// The text with every bad sequence replaced by U+FFFD (a plain copy when it is valid).
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace Corvid::Utf16
