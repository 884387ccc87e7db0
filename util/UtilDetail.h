#pragma once
#include <charconv>
#include <string>
#include <string_view>

#include "base/ScriptError.h"
#include "util/Util.h"

// Helpers shared by the Util source files.
namespace Corvid::detail {

inline constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// An integer text as the platform parses one: surrounding white space, an optional sign, decimal digits.
template <class T>
T ParseIntegerText(std::string_view what, std::string_view text) {
  std::string_view s = TrimAscii(text);
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);  // from_chars takes '-' only
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  const bool signAgain = plus && !s.empty() && s.front() == '-';
  if (ec == std::errc::result_out_of_range && !signAgain)
    throw ScriptError(std::string(what) + ": value was either too large or too small: '" + std::string(text) + "'");
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || signAgain)
    throw ScriptError(std::string(what) + ": input string was not in a correct format: '" + std::string(text) + "'");
  return value;
}

// The local date and time now.
Util::DateTime LocalNow();

inline bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace Corvid::detail
