// Util: byte arrays and UTF-16LE packet fields. Each operation allocates its result once.
#include <algorithm>
#include <cstring>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "base/Utf16.h"
#include "util/Util.h"

namespace Corvid {
namespace {

inline uint32_t UnitAt(const char* p) {
  return static_cast<uint8_t>(p[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8);
}

// The last code point of s when its last bytes form one valid sequence, else U+FFFD; sets `size` to its bytes.
char32_t LastCodePoint(std::string_view s, size_t& size) {
  size_t lead = s.size() - 1;
  while (lead > 0 && s.size() - lead < 4 && (static_cast<uint8_t>(s[lead]) & 0xC0) == 0x80) --lead;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + lead;
  const auto* end = reinterpret_cast<const uint8_t*>(s.data()) + s.size();
  const char32_t cp = Utf16::DecodeOne(p, end);
  size = s.size() - lead;
  return p == end ? cp : 0xFFFD;
}

// NUL bytes off both ends, then white space off both ends. A NUL or a white space character is never part
// of a bad sequence next to it, so trimming the raw bytes equals trimming the decoded text.
std::string_view TrimUtf8(std::string_view s, bool nulFirst) {
  if (nulFirst) {
    while (!s.empty() && s.front() == '\0') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  }
  while (!s.empty()) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const char32_t cp = Utf16::DecodeOne(p, p + s.size());
    if (!Utf16::IsWhiteSpace(cp)) break;
    s.remove_prefix(static_cast<size_t>(p - reinterpret_cast<const uint8_t*>(s.data())));
  }
  while (!s.empty()) {
    size_t size = 0;
    if (!Utf16::IsWhiteSpace(LastCodePoint(s, size))) break;
    s.remove_suffix(size);
  }
  return s;
}

std::string Utf16LE(std::string_view utf8, size_t minSize) {
  std::string out(std::max(minSize, utf8.size() * 2), '\0');
  out.resize(Utf16::EncodeUtf16LE(utf8, out.data()));
  return out;
}

// Exactly `length` bytes: the encoded text and zero bytes after it.
std::string Padded(const char* what, std::string encoded, int length) {
  if (length < 0) throw ScriptError(std::string(what) + ": length must not be negative");
  if (encoded.size() > static_cast<size_t>(length))
    throw ScriptError(std::string(what) + ": the text takes " + std::to_string(encoded.size()) + " bytes, more than " +
                      std::to_string(length));
  encoded.resize(static_cast<size_t>(length), '\0');
  return encoded;
}

void CheckSize(const char* what, int size) {
  if (size < 0) throw ScriptError(std::string(what) + ": size must not be negative");
}

}  // namespace

std::string Util::UTF8ToUTF16(std::string_view utf8string, int backLength) {
  if (backLength < 0) throw ScriptError("UTF8ToUTF16: backLength must not be negative");
  const auto length = static_cast<size_t>(backLength);
  // Room for the whole text, zero-filled, so a short text is already padded; then cut to length.
  std::string out(std::max(length, utf8string.size() * 2), '\0');
  Utf16::EncodeUtf16LE(utf8string, out.data());
  out.resize(length);
  return out;
}

std::string Util::UTF8ToUTF16(std::string_view utf8string) {
  std::string out(utf8string.size() * 2 + 2, '\0');
  out.resize(Utf16::EncodeUtf16LE(utf8string, out.data()) + 2);  // the terminator stays zero
  return out;
}

std::string Util::UTF16ByteArrayToString(std::optional<std::string_view> data) {
  if (!data) {
    Debug::LogWarning("data is null!");
    return {};
  }
  const char* bytes = data->data();
  size_t first = 0, last = data->size() / 2;  // an odd last byte is ignored
  while (first < last && UnitAt(bytes + 2 * first) == 0) ++first;
  while (last > first && UnitAt(bytes + 2 * (last - 1)) == 0) --last;
  // Every white space character is a single unit outside the surrogates.
  while (first < last && Utf16::IsWhiteSpace(UnitAt(bytes + 2 * first))) ++first;
  while (last > first && Utf16::IsWhiteSpace(UnitAt(bytes + 2 * (last - 1)))) --last;
  std::string out((last - first) * 3, '\0');
  out.resize(Utf16::EncodeUtf8(bytes + 2 * first, last - first, out.data()));
  return out;
}

std::string Util::ByteArrayUnicodeString(std::optional<std::string_view> data) { return UTF16ByteArrayToString(data); }

std::string Util::ByteArrayToString(std::optional<std::string_view> data) {
  if (!data) {
    Debug::LogWarning("data is null!");
    return {};
  }
  return Utf16::SanitizeUtf8(TrimUtf8(*data, true));
}

std::string Util::StringToUnicodeByteArray(std::string_view msg) { return Utf16LE(msg, 0); }

std::string Util::StringToUnicodeByteArray(std::optional<std::string_view> msg, int length) {
  // Sized for the padding up front, so padding does not reallocate.
  return Padded("StringToUnicodeByteArray", Utf16LE(msg.value_or(std::string_view()), std::max(length, 0)), length);
}

std::string Util::StringToByteArray(std::string_view msg) { return Utf16::SanitizeUtf8(msg); }

std::string Util::StringToByteArray(std::optional<std::string_view> msg, int length) {
  return Padded("StringToByteArray", Utf16::SanitizeUtf8(msg.value_or(std::string_view())), length);
}

std::string Util::TrimByteString(std::string_view trimStr) {
  const std::string_view trimmed = TrimUtf8(trimStr, false);
  return std::string(trimmed.substr(0, trimmed.find('\0')));
}

std::optional<std::string> Util::GetFrontBytes(std::string_view mainData, int size) {
  CheckSize("GetFrontBytes", size);
  if (mainData.size() < static_cast<size_t>(size)) return std::nullopt;
  return std::string(mainData.substr(0, static_cast<size_t>(size)));
}

std::optional<std::string> Util::GetRidOfFrontBytes(std::string_view mainData, int size) {
  CheckSize("GetRidOfFrontBytes", size);
  if (static_cast<size_t>(size) >= mainData.size()) return std::nullopt;
  return std::string(mainData.substr(static_cast<size_t>(size)));
}

}  // namespace Corvid
