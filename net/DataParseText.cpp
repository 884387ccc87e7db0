/*
 * Hashes text and tests whether text is an integer, working on the caller's view without changing
 * the caller's text.
 */
#include <charconv>
#include <cstdint>

#include "base/Md5.h"
#include "net/DataParse.h"

std::string DataParse::Encrypt(std::string_view text) { return Corvid::Md5Hex(text); }

bool DataParse::IsFacesDefined(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" stops before the end and "2147483648" is out of range, so both give false.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}
