// Util: texts.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Debug.h"
#include "base/Utf16.h"
#include "util/Util.h"
#include "util/UtilDetail.h"

namespace Corvid {

// Keeps what follows the last underscore: "a_b_12" gives "12", a text without one comes back
// whole, and a trailing underscore gives an empty string.
std::string Util::Uid(const std::string& uid) {
  const size_t at = uid.rfind('_');
  return at == std::string::npos ? uid : uid.substr(at + 1);
}

bool Util::IsChineseChar(char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; }

bool Util::IsChineseString(std::string_view str) {
  const std::u16string units = Utf16::ToUtf16(str);
  // The empty test is needed because all_of is true for an empty range.
  return !units.empty() && std::all_of(units.begin(), units.end(), [](char16_t c) { return IsChineseChar(c); });
}

// Widths are GB2312 bytes: 1 for an ASCII unit, 2 for any other UTF-16 unit.
std::string Util::GetCnEnSubString(std::string_view str, int length) {
  // Returns the text whole if its width fits the limit, otherwise a prefix plus "...". With limit
  // 6, "abcdef" is returned as it is, while "abcdefg" becomes "abc...".
  const std::u16string text = Utf16::ToUtf16(str);
  std::vector<int64_t> width(text.size() + 1, 0);  // width[n]: width of the first n units
  for (size_t i = 0; i < text.size(); ++i) width[i + 1] = width[i] + (text[i] < 0x80 ? 1 : 2);
  // A limit of at least 3 leaves room for the dots and keeps limit - 3 from going negative, so the
  // backward loop stops at width[0] = 0 at the latest.
  const int64_t limit = length < 4 ? 3 : length;
  int64_t n = limit / 2;
  while (true) {
    if (static_cast<int64_t>(text.size()) < n) return std::string(str);
    const int64_t a = width[n];
    if (a > limit) break;
    // A unit is at most 2 wide, so half the remaining width can be skipped without passing the
    // limit. The minimum step of 1 keeps the loop moving, and it stops at the first prefix that is
    // too wide.
    const int64_t step = (limit - a) / 2;
    n += step >= 2 ? step : 1;
  }
  // Steps back until the prefix and three dots together fit the limit.
  do --n;
  while (width[n] > limit - 3);
  return Utf16::ToUtf8(std::u16string_view(text).substr(0, n)) + "...";
}

namespace {

using detail::IsValidDate;

bool AllDigits(std::u16string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Digits only (the callers have checked), at most 18 of them.
int64_t NumberOf(std::u16string_view s) {
  int64_t v = 0;
  for (char16_t c : s) v = v * 10 + (c - u'0');
  return v;
}

// Logs the reason and returns false, so a check can fail in one statement.
bool Fail(const char* message) {
  Debug::Log(message);
  return false;
}

bool ProvinceKnown(std::u16string_view id) {
  static const std::u16string kProvinces =
      u"11x22x35x44x53x12x23x36x45x54x13x31x37x46x61x14x32x41x50x62x15x33x42x51x63x21x34x43x52x64x65x71x81x82x91";
  // The x between codes stops a match across two neighbours: "45" and "54" written together would
  // also accept "55".
  return kProvinces.find(id.substr(0, 2)) != std::u16string::npos;
}

bool CheckIDCard18(std::u16string_view id) {
  std::u16string whole(id);
  std::replace_if(whole.begin(), whole.end(), [](char16_t c) { return c == u'x' || c == u'X'; }, u'0');
  // The first 17 characters are tested in the original text, so an x passes only in last place.
  // The lower bound rules out a leading zero.
  if (!AllDigits(id.substr(0, 17)) || NumberOf(id.substr(0, 17)) < 10000000000000000LL || !AllDigits(whole))
    return Fail("身份证数字验证不通过");
  if (!ProvinceKnown(id)) return Fail("身份证省份验证不通过");
  const auto year = static_cast<int>(NumberOf(id.substr(6, 4)));
  const auto month = static_cast<int>(NumberOf(id.substr(10, 2)));
  const auto day = static_cast<int>(NumberOf(id.substr(12, 2)));
  if (!IsValidDate(year, month, day)) return Fail("身份证生日验证不通过");
  static constexpr int kWeights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr char16_t kCheck[] = u"10x98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (id[i] - u'0') * kWeights[i];
  const char16_t last = id[17] == u'X' ? u'x' : id[17];
  // The weighted sum modulo 11 picks the expected last character: remainder 0 wants 1, remainder 2
  // wants x. A capital X was lowered above to match.
  if (kCheck[sum % 11] != last) return Fail("身份证检验码验证不通过");
  return true;
}

bool CheckIDCard15(std::u16string_view id) {
  if (!AllDigits(id) || NumberOf(id) < 100000000000000LL) return Fail("身份证数字验证不通过");
  if (!ProvinceKnown(id)) return Fail("身份证省份验证不通过");
  // The short form has a two-digit year, so 85 means 1985, and it has no check character to
  // verify.
  const auto year = 1900 + static_cast<int>(NumberOf(id.substr(6, 2)));
  const auto month = static_cast<int>(NumberOf(id.substr(8, 2)));
  const auto day = static_cast<int>(NumberOf(id.substr(10, 2)));
  if (!IsValidDate(year, month, day)) return Fail("身份证生日验证不通过");
  return true;
}

}  // namespace

bool Util::CheckIDCard(std::string_view idNumber) {
  const std::u16string id = Utf16::ToUtf16(idNumber);
  // Length is counted in UTF-16 units; any length but 18 or 15 is refused without a log entry.
  if (id.size() == 18) return CheckIDCard18(id);
  if (id.size() == 15) return CheckIDCard15(id);
  return false;
}

}  // namespace Corvid
