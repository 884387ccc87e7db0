/*
 * Turns script arguments into text and fills the placeholders of composite format strings.
 * AppendComposite walks the format once, copies literal text, parses each placeholder and hands
 * the argument to AppendArgText, or to AppendFormatted when a number format is given. N, F, E and
 * P work on Decimal, the exact decimal digits, so rounding is done on digits and not on binary
 * fractions; D and X work on Whole. Text goes to the end of the caller's string, no state is kept
 * between calls, and faults in a format end in Fail, which throws.
 */
#include "services/LocalizationManagerFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ScriptError.h"

namespace Corvid {

namespace {

constexpr size_t kMaxAlignment = 1024;
constexpr int kMaxPrecision = 99;
// Below this each whole number has a double of its own, so the cast to int64_t in AppendDouble
// loses nothing.
constexpr double kTwoPow53 = 9007199254740992.0;
// The first double past the range of uint64_t, which is why WholeOf refuses it with >= and not
// with >.
constexpr double kTwoPow64 = 18446744073709551616.0;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

[[noreturn]] void Fail(std::string_view format, const std::string& what) {
  throw ScriptError("invalid format string " + Quoted(format) + ": " + what);
}

template <class N>
void AppendNumber(std::string& out, N n) {
  // A 64-bit integer needs at most twenty characters, sign included, so the conversion cannot run
  // out of room and ec is left unread.
  std::array<char, 24> buffer;
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
  out.append(buffer.data(), end);
}

// Lua prints numbers with 14 significant digits; whole numbers that a double holds exactly keep them all
// (a score of 123456789012345 must not turn into 1.2345678901234e+14).
void AppendDouble(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
  } else if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
  } else if (d == std::floor(d) && std::fabs(d) < kTwoPow53) {
    AppendNumber(out, static_cast<int64_t>(d));
  } else {
    // Fourteen digits hide the binary tail: 0.1 + 0.2 is printed as 0.3.
    std::array<char, 32> buffer;
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::general, 14);
    out.append(buffer.data(), end);
  }
}

// A number's exact decimal digits: integer part without leading zeros (empty for zero), fraction without
// trailing zeros.
struct Decimal {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

Decimal DecimalOf(int64_t n) {
  Decimal d;
  d.negative = n < 0;
  // Negated as unsigned because the smallest int64_t has no positive counterpart:
  // -9223372036854775808 gives the magnitude 9223372036854775808.
  const uint64_t magnitude = d.negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (magnitude) AppendNumber(d.whole, magnitude);
  return d;
}

Decimal DecimalOf(uint64_t n) {
  Decimal d;
  if (n) AppendNumber(d.whole, n);
  return d;
}

Decimal DecimalOf(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  // 1074 fraction digits hold every double exactly, so rounding below sees the true value.
  std::array<char, 1500> buffer;
  // Needs a finite value, which AppendFormatted sees to. At most 309 digits, a point and 1074 more
  // make 1384 characters, so the buffer is large enough. The double nearest to 2.675 lies slightly
  // below it, so F2 gives 2.67 and not 2.68.
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                       std::chars_format::fixed, 1074);
  std::string_view text(buffer.data(), ec == std::errc() ? static_cast<size_t>(end - buffer.data()) : 0);
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.whole = whole;
  d.fraction = fraction;
  return d;
}

bool IsZero(const Decimal& d) {
  return d.whole.find_first_not_of('0') == std::string::npos && d.fraction.find_first_not_of('0') == std::string::npos;
}

// Adds one unit in the last place of `digits`; true when it carries out of the first digit.
bool Increment(std::string& digits) {
  // 129 becomes 130 and returns false; 99 becomes 00 and returns true, leaving the caller to put
  // the 1 in front. An empty string returns true at once, which RoundFraction relies on when it
  // keeps no fraction digits.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Keeps `precision` fraction digits (padding with zeros), rounding halves away from zero.
void RoundFraction(Decimal& d, int precision) {
  const size_t keep = static_cast<size_t>(precision);
  if (d.fraction.size() > keep) {
    const bool up = d.fraction[keep] >= '5';
    d.fraction.resize(keep);
    if (up && Increment(d.fraction)) {
      // A carry out of the fraction goes into the whole part, which gains a digit if it was empty
      // or all nines. With two digits kept, 9.999 turns 99 into 00 and 9 into 0, then gets its 1
      // and reads 10.00; 0.999 reads 1.00.
      if (Increment(d.whole) || d.whole.empty()) d.whole.insert(d.whole.begin(), '1');
    }
  }
  d.fraction.append(keep - d.fraction.size(), '0');
}

void AppendGrouped(std::string& out, std::string_view whole) {
  if (whole.empty()) whole = "0";
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in front of a digit when the digits from there to the end are a multiple of
    // three: 1234567 gets one at i = 1 and at i = 4, giving 1,234,567.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
}

void AppendFixed(std::string& out, Decimal d, int precision, bool grouped) {
  RoundFraction(d, precision);
  // A value that rounds to zero shows no sign.
  if (d.negative && !IsZero(d)) out += '-';
  if (grouped)
    AppendGrouped(out, d.whole);
  else
    out += d.whole.empty() ? "0" : d.whole;
  if (precision > 0) out.append(".").append(d.fraction);
}

// d.ddddddE+ddd, as the common number libraries write it.
void AppendExponent(std::string& out, const Decimal& d, int precision, bool upper) {
  std::string digits = d.whole + d.fraction;
  const size_t first = digits.find_first_not_of('0');
  int exponent = 0;
  if (first == std::string::npos) {
    digits.assign(static_cast<size_t>(precision) + 1, '0');
  } else {
    // The power follows from where the first non-zero digit stands: 1234.5 has four whole digits
    // and first = 0, so 3; 0.00125 has none and first = 2, so -3.
    exponent = static_cast<int>(d.whole.size()) - 1 - static_cast<int>(first);
    digits.erase(0, first);
    const size_t keep = static_cast<size_t>(precision) + 1;
    if (digits.size() > keep) {
      const bool up = digits[keep] >= '5';
      digits.resize(keep);
      if (up && Increment(digits)) {
        // All kept digits were nines, so the value moves up a power of ten and the length stays
        // the same: 9999.5 with E3 keeps 9999, carries to 1000 and ends as 1.000E+004.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
    digits.append(keep - std::min(keep, digits.size()), '0');
  }
  if (d.negative && first != std::string::npos) out += '-';
  out += digits[0];
  if (precision > 0) out.append(".").append(digits, 1, std::string::npos);
  out += upper ? 'E' : 'e';
  out += exponent < 0 ? '-' : '+';
  std::string power = std::to_string(std::abs(exponent));
  out.append(power.size() < 3 ? 3 - power.size() : 0, '0').append(power);
}

struct NumberFormat {
  char kind = 0;       // upper-case letter
  bool upper = true;   // for X and E
  int precision = -1;  // -1: the format's default
};

NumberFormat ParseNumberFormat(std::string_view format, std::string_view spec) {
  NumberFormat f;
  const char letter = spec.empty() ? 0 : spec[0];
  const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (std::string_view("NFDXEP").find(upper) == std::string_view::npos || upper == 0)
    Fail(format, "format " + Quoted(spec) + " is not supported (N, F, D, X, E and P are)");
  f.kind = upper;
  f.upper = letter == upper;
  std::string_view digits = spec.substr(1);
  if (!digits.empty()) {
    int precision = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
    // from_chars accepts a minus sign and stops quietly at the first character that is not a
    // digit, so both the range and the end must be checked: F-1 and F2x fail here.
    if (ec != std::errc() || end != digits.data() + digits.size() || precision < 0 || precision > kMaxPrecision)
      Fail(format, "format " + Quoted(spec) + " needs a precision from 0 to " + std::to_string(kMaxPrecision));
    f.precision = precision;
  }
  return f;
}

// Whole numbers for D and X: integers, and doubles without a fraction (script numbers are doubles).
struct Whole {
  bool negative = false;
  uint64_t magnitude = 0;
};

// The value must hold a number, since std::get throws for other types; AppendFormatted has dealt
// with nothing, texts and truth values before the call.
Whole WholeOf(std::string_view format, std::string_view spec, const FormatArg::Data& value) {
  if (const auto* n = std::get_if<int64_t>(&value))
    return {*n < 0, *n < 0 ? 0 - static_cast<uint64_t>(*n) : static_cast<uint64_t>(*n)};
  if (const auto* n = std::get_if<uint64_t>(&value)) return {false, *n};
  const double d = std::get<double>(value);
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) >= kTwoPow64) {
    std::string text;
    AppendDouble(text, d);
    Fail(format, "format " + Quoted(spec) + " needs a whole number, got " + text);
  }
  return {d < 0, static_cast<uint64_t>(std::fabs(d))};
}

void AppendFormatted(std::string& out, std::string_view format, std::string_view spec, const FormatArg::Data& value) {
  if (std::holds_alternative<std::monostate>(value)) return;  // nothing shows as nothing, whatever the format
  const NumberFormat f = ParseNumberFormat(format, spec);
  if (std::holds_alternative<std::string>(value) || std::holds_alternative<bool>(value))
    Fail(format, "format " + Quoted(spec) + " needs a number, got " +
                     (std::holds_alternative<bool>(value) ? "a boolean" : "a string"));
  if (f.kind == 'D' || f.kind == 'X') {
    const Whole w = WholeOf(format, spec, value);
    if (f.kind == 'X' && w.negative)
      Fail(format, "format " + Quoted(spec) + " needs a number that is not negative");
    std::array<char, 24> buffer;
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), w.magnitude, f.kind == 'X' ? 16 : 10);
    std::string digits(buffer.data(), end);
    if (f.kind == 'X' && f.upper)
      for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    if (w.negative && w.magnitude) out += '-';
    // The precision of D and X is a least number of digits and the sign is not counted: -5 with D3
    // gives -005, 255 with x4 gives 00ff. The default of -1 never pads.
    if (f.precision > static_cast<int>(digits.size())) out.append(static_cast<size_t>(f.precision) - digits.size(), '0');
    out += digits;
    return;
  }
  // NaN and the infinities have no decimal digits, so they must leave before DecimalOf; the
  // precision is ignored for them.
  if (const auto* n = std::get_if<double>(&value); n && !std::isfinite(*n)) {
    AppendDouble(out, *n);
    return;
  }
  Decimal d = std::visit(
      [](const auto& v) -> Decimal {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t> || std::is_same_v<V, double>)
          return DecimalOf(v);
        else
          return {};
      },
      value);
  switch (f.kind) {
    case 'N': AppendFixed(out, d, f.precision < 0 ? 2 : f.precision, true); break;
    case 'F': AppendFixed(out, d, f.precision < 0 ? 2 : f.precision, false); break;
    case 'E': AppendExponent(out, d, f.precision < 0 ? 6 : f.precision, f.upper); break;
    case 'P': {
      // Times 100 is a shift of the exact digits.
      d.fraction.resize(std::max<size_t>(d.fraction.size(), 2), '0');
      d.whole += d.fraction.substr(0, 2);
      d.fraction.erase(0, 2);
      // The shift can leave zeros in front, which AppendGrouped would print and count. 0.0625 has
      // the fraction 0625, so whole becomes 06 and then 6, the fraction is 25 and the result is
      // 6.25 %. For zero, whole ends up empty.
      d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
      AppendFixed(out, d, f.precision < 0 ? 2 : f.precision, true);
      out += " %";
      break;
    }
  }
}

// Characters, not bytes: a UTF-8 sequence counts once.
size_t TextWidth(std::string_view text) {
  size_t width = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace

void AppendArgText(std::string& out, const FormatArg& arg) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>)
          out += v;
        else if constexpr (std::is_same_v<V, bool>)
          out += v ? "True" : "False";
        else if constexpr (std::is_same_v<V, double>)
          AppendDouble(out, v);
        else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t>)
          AppendNumber(out, v);
      },
      arg.data());
}

// The format must not point into out, because appending can move or overwrite that text while it
// is still being read.
void AppendComposite(std::string& out, std::string_view format, const FormatArgs& args) {
  const size_t size = format.size();
  size_t i = 0;
  auto skipSpaces = [&] {
    while (i < size && format[i] == ' ') ++i;
  };
  while (i < size) {
    const size_t literal = format.find_first_of("{}", i);
    if (literal == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, literal - i));
    i = literal;
    const char c = format[i];
    if (i + 1 < size && format[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '}') Fail(format, "'}' at position " + std::to_string(i) + " has no matching '{'");
    const size_t open = i++;
    const auto where = [&] { return " in the placeholder at position " + std::to_string(open); };

    size_t index = 0;
    const size_t indexStart = i;
    while (i < size && format[i] >= '0' && format[i] <= '9') {
      // Once the index reaches a million, further digits are skipped and not added, so a long run
      // of them cannot overflow and wrap round to a small, valid index.
      if (index < 1000000) index = index * 10 + static_cast<size_t>(format[i] - '0');
      ++i;
    }
    if (i == indexStart) {
      if (i >= size) Fail(format, "'{' at position " + std::to_string(open) + " is not closed");
      Fail(format, "an argument number is expected" + where());
    }
    skipSpaces();

    bool leftAlign = false;
    size_t width = 0;
    if (i < size && format[i] == ',') {
      ++i;
      skipSpaces();
      if (i < size && format[i] == '-') {
        leftAlign = true;
        ++i;
      }
      const size_t widthStart = i;
      while (i < size && format[i] >= '0' && format[i] <= '9') {
        // Stops growing once it is past the limit, for the same reason: 99999 stays at 9999, which
        // the check below still refuses.
        if (width <= kMaxAlignment) width = width * 10 + static_cast<size_t>(format[i] - '0');
        ++i;
      }
      if (i == widthStart) Fail(format, "an alignment width is expected" + where());
      if (width > kMaxAlignment) Fail(format, "an alignment wider than " + std::to_string(kMaxAlignment) + where());
      skipSpaces();
    }

    std::string_view spec;
    bool hasSpec = false;
    if (i < size && format[i] == ':') {
      // Everything up to the closing brace belongs to the format, spaces included, so {0:N2 } is
      // refused for its precision. An empty one, as in {0:}, counts as no format.
      const size_t specStart = ++i;
      while (i < size && format[i] != '}' && format[i] != '{') ++i;
      if (i < size && format[i] == '{') Fail(format, "'{' inside a format" + where());
      spec = format.substr(specStart, i - specStart);
      hasSpec = true;
    }
    if (i >= size) Fail(format, "'{' at position " + std::to_string(open) + " is not closed");
    if (format[i] != '}') Fail(format, "unexpected '" + std::string(1, format[i]) + "'" + where());
    ++i;

    if (index >= args.size())
      Fail(format, "placeholder {" + std::to_string(index) + "} has no argument (" + std::to_string(args.size()) +
                       (args.size() == 1 ? " argument given)" : " arguments given)"));

    const size_t start = out.size();
    if (hasSpec && !spec.empty())
      AppendFormatted(out, format, spec, args[index].data());
    else
      AppendArgText(out, args[index]);
    // Only the text this placeholder added is measured, and padding has to wait until it is known.
    // With 2.5, {0,6:F1} gets three spaces in front and {0,-6:F1} three behind. Text wider than
    // the alignment is kept whole.
    const size_t shown = TextWidth(std::string_view(out).substr(start));
    if (shown < width) {
      if (leftAlign)
        out.append(width - shown, ' ');
      else
        out.insert(start, width - shown, ' ');
    }
  }
}

}  // namespace Corvid
