// Util: script values and numbers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "base/ScriptError.h"
#include "util/Util.h"
#include "util/UtilDetail.h"

namespace Corvid {
namespace {

using detail::ParseIntegerText;
using detail::TrimAscii;

template <class T>
T IntegerOf(std::string_view what, const LuaBind::Value& o) {
  if (o.isNil()) return 0;
  if (o.isBoolean()) return o.truthy() ? 1 : 0;
  if (o.isString()) return ParseIntegerText<T>(what, o.string());
  if (!o.isNumber()) throw ScriptError(std::string(what) + ": cannot convert this value to an integer");
  // nearbyint rounds in the default mode: to nearest, halves to even.
  const double r = std::nearbyint(o.number());
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);  // exclusive, exact
  if (!(r >= lo && r < hi)) throw ScriptError(std::string(what) + ": value was either too large or too small");
  return static_cast<T>(r);
}

std::mt19937_64& Engine() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

}  // namespace

int32_t Util::Int(const LuaBind::Value& o) { return IntegerOf<int32_t>("Int", o); }
int64_t Util::Long(const LuaBind::Value& o) { return IntegerOf<int64_t>("Long", o); }

// The float's exact binary value is rounded, not its shortest decimal text: 1.005f is 1.00499999523...
// and becomes 1, 2.345f is 2.34500002861... and becomes 2.35. glibc's printf rounds the exact value in the
// default rounding mode, so only exact halves (0.125f, 0.375f) go to the even neighbour. The decimal result
// is read back as the nearest float.
float Util::Float(double o) {
  const float f = static_cast<float>(o);
  if (!std::isfinite(f)) return f;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(f));
  float out = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), out);
  return out;
}

int32_t Util::Random(int32_t min, int32_t max) {
  if (min > max) throw ScriptError("Random: min must not be greater than max");
  if (min == max) return min;
  return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(min, int64_t{max} - 1)(Engine()));
}

float Util::Random(float min, float max) {
  if (!(min <= max)) throw ScriptError("Random: min must not be greater than max");
  // k / 2^24 covers [0, 1] with both ends, so max itself can come out.
  const double u = std::ldexp(static_cast<double>(std::uniform_int_distribution<uint32_t>(0, 1u << 24)(Engine())), -24);
  const float r = static_cast<float>(min + (static_cast<double>(max) - min) * u);
  return r < min ? min : (r > max ? max : r);
}

int Util::GetPositionNValue(uint64_t iValue, int index) {
  const int bit = index < 0 ? 1 : index % 64;  // a negative index tests bit 1, as the original did
  return static_cast<int>((iValue >> bit) & 1u);
}

uint64_t Util::GetActivityBuyCount(uint64_t info, int index) {
  const int field = ((index % 4) + 4) % 4;  // negative indexes wrap to a field too
  return (info >> (16 * field)) & 0xFFFFu;
}

std::string Util::MoneyFormat(int64_t number) {
  uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  char buffer[32];
  char* p = buffer + sizeof buffer;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (number < 0) *--p = '-';
  return std::string(p, buffer + sizeof buffer);
}

bool Util::isNumberic(const std::string& message, int& result) {
  result = -1;
  if (message.empty()) return false;
  for (char c : message)
    if (c < '0' || c > '9') return false;
  result = ParseIntegerText<int32_t>("isNumberic", message);
  return true;
}

// The wording walks the digits with a count of zeros since the last non-zero digit. At the ten-thousands
// (and the trillions) a zero writes its unit unless three zeros came just before. Numbers of a hundred
// million or more take the same rule, so 110000000 reads "一亿一千万" rather than dropping the "万".
std::string Util::CmycurD(double num) {
  if (std::isnan(num)) return {};
  const double whole = std::floor(std::fabs(num));
  if (whole >= 10000000000000.0) return "溢出";
  const auto n = static_cast<int64_t>(whole);
  if (n == 0) return "零整";
  static constexpr const char* kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static constexpr const char* kUnits[] = {"元", "十", "百", "千", "万", "十", "百",
                                           "千", "亿", "十", "百", "千", "万"};  // by position
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  std::string out;
  int zeros = 0;
  for (int i = 0; i < count; ++i) {
    const int d = digits[i] - '0';
    const int p = count - 1 - i;
    if (d != 0) {
      if (zeros > 0) out += kDigits[0];
      out += kDigits[d];
      out += kUnits[p];
      zeros = 0;
    } else if (p == 0 || p == 8) {
      out += kUnits[p];
      ++zeros;
    } else if (p == 4 || p == 12) {
      if (zeros < 3) out += kUnits[p];
      ++zeros;
    } else {
      ++zeros;
    }
  }
  const std::string yuan = kUnits[0];
  for (size_t at = out.find(yuan); at != std::string::npos; at = out.find(yuan, at)) out.erase(at, yuan.size());
  return out;
}

std::string Util::CmycurD(std::string_view numstr) {
  std::string_view s = TrimAscii(numstr);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Plain decimal notation only: no "inf", "nan" or hexadecimal.
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return {};
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return {};
  return CmycurD(negative ? -value : value);
}

}  // namespace Corvid
