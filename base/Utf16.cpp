/*
 * Converts between UTF-8 and UTF-16LE in buffers the caller has sized, and checks or repairs
 * UTF-8. Both encoders take ASCII runs through SSE2 where it is available and drop to one
 * character at a time for the rest, trying the fast loop again after each. The whole-text forms
 * allocate for the worst case, call an encoder and then trim or copy the result. Malformed UTF-8
 * is detected in DecodeOne, which the encoder, the validator and the repair share.
 */
#include "base/Utf16.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Corvid::Utf16 {
namespace {

inline void PutUnit(char*& out, uint32_t u) {
  out[0] = static_cast<char>(u & 0xFF);
  out[1] = static_cast<char>(u >> 8);
  out += 2;
}

// Expects a code point that is no surrogate and at most 0x10FFFF, as nothing is checked here.
// 0x20AC takes the three-byte branch and gives E2 82 AC.
inline void PutUtf8(char*& out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline uint32_t UnitAt(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

}  // namespace

size_t EncodeUtf16LE(std::string_view utf8, char* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const uint8_t* end = p + utf8.size();
  char* const start = out;
  while (p < end) {
#if defined(__SSE2__)
    // Runs of ASCII are widened 16 bytes at a time.
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A set top bit marks a non-ASCII byte, so the whole block is left to the steps below, which
      // take one character before this loop is tried again.
      if (_mm_movemask_epi8(v) != 0) break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(v, zero));
      p += 16;
      out += 32;
    }
    if (p == end) break;
#endif
    if (*p < 0x80) {
      PutUnit(out, *p++);
      continue;
    }
    // Common CJK: a three-byte sequence whose lead needs no range check of its second byte.
    if (end - p >= 3 && *p >= 0xE1 && *p <= 0xEF && *p != 0xED && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D, which is 0x4E2D.
      PutUnit(out, ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
      p += 3;
      continue;
    }
    const char32_t cp = DecodeOne(p, end);
    if (cp >= 0x10000) {
      // 0x1F600 less 0x10000 is 0xF600: the upper ten bits give 0xD83D and the lower ten 0xDE00.
      PutUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, cp);
    }
  }
  return static_cast<size_t>(out - start);
}

size_t EncodeUtf8(const char* data, size_t units, char* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const uint8_t* end = p + units * 2;
  char* const start = out;
  while (p < end) {
#if defined(__SSE2__)
    // Runs of units below 0x80 are narrowed 8 at a time.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
      if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
      // Only the low eight bytes are stored, so the write covers just the eight characters counted
      // and needs no spare room in out.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
      p += 16;
      out += 8;
    }
    if (p == end) break;
#endif
    const uint32_t u = UnitAt(p);
    p += 2;
    if (u < 0x80) {
      *out++ = static_cast<char>(u);
    } else if (u >= 0xD800 && u <= 0xDBFF && p < end && UnitAt(p) >= 0xDC00 && UnitAt(p) <= 0xDFFF) {
      PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (UnitAt(p) - 0xDC00));
      p += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Only this unit has been consumed, so a valid unit after a lone high surrogate is still
      // converted by itself.
      PutUtf8(out, 0xFFFD);
    } else {
      PutUtf8(out, u);
    }
  }
  return static_cast<size_t>(out - start);
}

std::u16string ToUtf16(std::string_view utf8) {
  std::string bytes(utf8.size() * 2, '\0');
  const size_t n = EncodeUtf16LE(utf8, bytes.data());
  std::u16string out(n / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(UnitAt(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * i));
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  // A single unit needs at most three bytes, and a surrogate pair takes four for its two units, so
  // this size is enough for any text.
  std::string out(text.size() * 3, '\0');
  out.resize(EncodeUtf8(bytes.data(), text.size(), out.data()));
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const uint8_t* before = p;
    // U+FFFD itself is valid input: only a decode that stopped short of a full sequence is bad.
    const char32_t cp = DecodeOne(p, end);
    // DecodeOne returns 0xFFFD for bad input as well as for a real U+FFFD, so the bytes consumed
    // tell them apart: EF BF BD is the only valid source.
    if (cp == 0xFFFD && !(p - before == 3 && before[0] == 0xEF && before[1] == 0xBF && before[2] == 0xBD)) return false;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out(bytes.size() * 3, '\0');  // each bad byte grows to at most three
  char* w = out.data();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  while (p < end) PutUtf8(w, DecodeOne(p, end));
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

}  // namespace Corvid::Utf16
