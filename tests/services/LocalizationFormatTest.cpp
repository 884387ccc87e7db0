/*
 * Checks how Corvid::AppendComposite fills numbered placeholders from a list of typed arguments,
 * and how it reports a bad format. The cases are table rows: five suites feed them to one
 * parameterized test body, which compares the whole text or, for a fault, looks for a part of the
 * message in the thrown ScriptError. One test outside the tables calls AppendComposite directly,
 * because it is about text already in the output buffer, and the Format helper starts with an
 * empty one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/ScriptError.h"
#include "services/LocalizationManagerFormat.h"

namespace corvid::test {
namespace {

using Corvid::FormatArg;
using Corvid::FormatArgs;

// Gives each case a buffer of its own. When AppendComposite throws, the local string is lost with
// the text appended so far, so partial output cannot be checked through this helper.
std::string Format(std::string_view format, const FormatArgs& args) {
  std::string out;
  Corvid::AppendComposite(out, format, args);
  return out;
}

// The rows below fill this by position, so the order of the fields matters. The flag stays last
// with a default, which lets rows that expect text leave it out.
struct FormatCase {
  const char* name;
  const char* format;
  FormatArgs args;
  const char* expected;  // the text, or for a fault a part of the error message
  bool fails = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing row is printed as raw bytes instead of its name.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CompositeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CompositeFormat, FillsPlaceholdersOrRaisesAScriptError) {
  const FormatCase& c = GetParam();
  if (!c.fails) {
    EXPECT_EQ(Format(c.format, c.args), c.expected);
    return;
  }
  try {
    const std::string out = Format(c.format, c.args);
    // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing, so
    // the handler below does not run for it.
    ADD_FAILURE() << "no error, got \"" << out << "\"";
  } catch (const Corvid::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    // Besides the reason, the message must quote the whole format, so that a log line alone tells
    // which string is broken.
    EXPECT_NE(std::string(e.what()).find(c.format), std::string::npos) << "names the format: " << e.what();
  }
}

// Both limits lie above 2^53, where a double no longer holds every whole number. A conversion
// through double would turn 9223372036854775807 into 9223372036854775808 and fail the rows that
// use it.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUint64Max = std::numeric_limits<uint64_t>::max();

// Indexes count from 0, so "{10}" takes the eleventh argument; a reader that stopped after one
// digit would fail there. Doubled braces stand for one: "{{{0}}}" reads as "{{", "{0}", "}}" and
// gives "{5}" for 5.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, CompositeFormat,
    ::testing::Values(FormatCase{"InOrder", "Gold:{0}x", {12}, "Gold:12x"},
                      FormatCase{"OutOfOrder", "{1}-{0}", {"a", "b"}, "b-a"},
                      FormatCase{"Repeated", "{0}{0}/{0}", {"ab"}, "abab/ab"},
                      FormatCase{"ExtraArgumentsUnused", "{0}", {1, 2}, "1"},
                      FormatCase{"NoPlaceholders", "plain", {}, "plain"},
                      FormatCase{"Empty", "", {}, ""},
                      FormatCase{"TwoDigitIndex", "{10}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"}, "ten"},
                      FormatCase{"EscapedBraces", "{{{0}}}", {5}, "{5}"},
                      FormatCase{"OnlyBraces", "{{}}", {}, "{}"},
                      FormatCase{"Chinese", "第{0}局", {3}, "第3局"}),
    [](const auto& info) { return std::string(info.param.name); });

// The width is a minimum: positive pads on the left, negative on the right, and longer text is
// never cut. It counts characters, so 金币, two characters in six UTF-8 bytes, gets two spaces at
// width 4. The number format applies before the padding: "1,234.50" has 8 characters and gets two
// spaces at width 10.
INSTANTIATE_TEST_SUITE_P(
    Alignment, CompositeFormat,
    ::testing::Values(FormatCase{"Right", "[{0,5}]", {"ab"}, "[   ab]"},
                      FormatCase{"Left", "[{0,-5}]", {"ab"}, "[ab   ]"},
                      FormatCase{"NarrowerThanText", "[{0,2}]", {"abcd"}, "[abcd]"},
                      FormatCase{"CountsCharactersNotBytes", "[{0,4}]", {"金币"}, "[  金币]"},
                      FormatCase{"WithFormat", "[{0,10:N2}]", {1234.5}, "[  1,234.50]"},
                      FormatCase{"SpacesAroundParts", "[{0 , -3 }]", {7}, "[7  ]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fractions show 14 significant digits, so 0.1 + 0.2, stored as 0.30000000000000004, gives "0.3".
// A whole double with 15 digits still keeps them all, while 1e20 goes to exponent form. An
// argument that holds nothing gives empty text even under N2, where a string would be a fault.
INSTANTIATE_TEST_SUITE_P(
    Values, CompositeFormat,
    ::testing::Values(FormatCase{"WholeDouble", "{0}", {12.0}, "12"},
                      FormatCase{"Fraction", "{0}", {0.5}, "0.5"},
                      FormatCase{"FourteenDigitsAsScriptsShowThem", "{0}", {0.1 + 0.2}, "0.3"},
                      FormatCase{"LargeWholeKeepsItsDigits", "{0}", {123456789012345.0}, "123456789012345"},
                      FormatCase{"Huge", "{0}", {1e20}, "1e+20"},
                      FormatCase{"Infinite", "{0}", {-std::numeric_limits<double>::infinity()}, "-inf"},
                      FormatCase{"Int64", "{0}", {kInt64Max}, "9223372036854775807"},
                      FormatCase{"Uint64", "{0}", {kUint64Max}, "18446744073709551615"},
                      FormatCase{"Bool", "{0}/{1}", {true, false}, "True/False"},
                      FormatCase{"NothingShowsEmpty", "[{0}][{0:N2}]", {FormatArg()}, "[][]"},
                      FormatCase{"EmptyFormatIsTheDefault", "{0:}", {2.5}, "2.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rounding looks at the stored binary value: 0.125 is exact, so F2 rounds the half away from zero
// to 0.13, while 1.005 is stored slightly below its half and gives 1.00. A carry may add a digit
// (9.96 becomes 10.0) or raise the exponent (1.0E+001). D pads the digits without counting the
// sign, so -7.0 gives -007. P multiplies by 100 first, and the exponent of E has at least three
// digits.
INSTANTIATE_TEST_SUITE_P(
    NumberFormats, CompositeFormat,
    ::testing::Values(FormatCase{"N0Groups", "{0:N0}", {1234567}, "1,234,567"},
                      FormatCase{"N0RoundsHalfAway", "{0:N0}|{1:N0}", {2.5, -2.5}, "3|-3"},
                      FormatCase{"NDefaultsToTwo", "{0:N}", {0.5}, "0.50"},
                      FormatCase{"N2Negative", "{0:n2}", {-1234.567}, "-1,234.57"},
                      FormatCase{"N2OfInteger", "{0:N2}", {kInt64Max}, "9,223,372,036,854,775,807.00"},
                      FormatCase{"F2", "{0:F2}", {3.14159}, "3.14"},
                      FormatCase{"F2ExactHalf", "{0:F2}", {0.125}, "0.13"},
                      FormatCase{"F2BelowHalfInBinary", "{0:F2}", {1.005}, "1.00"},
                      FormatCase{"F1Carries", "{0:F1}", {9.96}, "10.0"},
                      FormatCase{"F0RoundedToZeroHasNoSign", "{0:F0}", {-0.4}, "0"},
                      FormatCase{"F3Pads", "{0:F3}", {2}, "2.000"},
                      FormatCase{"D3", "{0:D3}|{1:d3}", {7, -7.0}, "007|-007"},
                      FormatCase{"DWiderThanPrecision", "{0:D2}", {12345}, "12345"},
                      FormatCase{"X", "{0:X}|{1:x4}", {255.0, 255}, "FF|00ff"},
                      FormatCase{"XOfUint64", "{0:X}", {kUint64Max}, "FFFFFFFFFFFFFFFF"},
                      FormatCase{"E", "{0:E2}", {12345}, "1.23E+004"},
                      FormatCase{"EDefaultLower", "{0:e}", {-1234.5678}, "-1.234568e+003"},
                      FormatCase{"ECarries", "{0:E1}", {9.96}, "1.0E+001"},
                      FormatCase{"ESmall", "{0:E0}", {0.00042}, "4E-004"},
                      FormatCase{"P", "{0:P}|{1:P0}", {0.125, 0.5}, "12.50 %|50 %"}),
    [](const auto& info) { return std::string(info.param.name); });

// Positions in the messages count from 0: the brace in "abc{" is at 3. A string is never read as a
// number, so "12" under N0 is a fault, and D takes a double only when it is whole: -7.0 passes
// above, 2.5 does not. "{-1}" fails as a missing number, not as an index out of range.
INSTANTIATE_TEST_SUITE_P(
    Faults, CompositeFormat,
    ::testing::Values(FormatCase{"TooFewArguments", "{0}{1}", {"a"}, "placeholder {1} has no argument (1 argument given)", true},
                      FormatCase{"NoArguments", "x{0}", {}, "placeholder {0} has no argument (0 arguments given)", true},
                      FormatCase{"LoneOpen", "{", {1}, "'{' at position 0 is not closed", true},
                      FormatCase{"OpenAtEnd", "abc{", {1}, "'{' at position 3 is not closed", true},
                      FormatCase{"Unclosed", "{0", {1}, "is not closed", true},
                      FormatCase{"UnclosedFormat", "{0:N2", {1}, "is not closed", true},
                      FormatCase{"NotANumber", "{x}", {1}, "an argument number is expected", true},
                      FormatCase{"EmptyPlaceholder", "{}", {1}, "an argument number is expected", true},
                      FormatCase{"NegativeIndex", "{-1}", {1}, "an argument number is expected", true},
                      FormatCase{"TrailingJunk", "{0x}", {1}, "unexpected 'x'", true},
                      FormatCase{"LoneClose", "}", {}, "'}' at position 0 has no matching '{'", true},
                      FormatCase{"CloseInText", "a}b{0}", {1}, "'}' at position 1", true},
                      FormatCase{"MissingWidth", "{0,}", {1}, "an alignment width is expected", true},
                      FormatCase{"HugeWidth", "{0,5000}", {1}, "an alignment wider than 1024", true},
                      FormatCase{"UnsupportedFormat", "{0:G}", {1}, "format \"G\" is not supported", true},
                      FormatCase{"CustomFormat", "{0:0.00}", {1}, "format \"0.00\" is not supported", true},
                      FormatCase{"BadPrecision", "{0:N100}", {1}, "precision from 0 to 99", true},
                      FormatCase{"FormatOfText", "{0:N0}", {"12"}, "needs a number, got a string", true},
                      FormatCase{"FormatOfBool", "{0:D}", {true}, "needs a number, got a boolean", true},
                      FormatCase{"DOfFraction", "{0:D3}", {2.5}, "needs a whole number, got 2.5", true},
                      FormatCase{"NegativeHex", "{0:X}", {-1}, "not negative", true}),
    [](const auto& info) { return std::string(info.param.name); });

// What came before the fault stays in the output; the caller's buffer is not left in an unknown state.
TEST(CompositeFormat, AFaultKeepsWhatWasAppendedBefore) {
  // The text grows as the format is read: "a", then 1 for {0}, then "b", and only at {1} is the
  // missing argument found. An implementation that checked the whole format first, or cleared the
  // buffer, would not leave "pre:a1b".
  std::string out = "pre:";
  EXPECT_THROW(Corvid::AppendComposite(out, "a{0}b{1}", {1}), Corvid::ScriptError);
  EXPECT_EQ(out, "pre:a1b");
}

}  // namespace
}  // namespace corvid::test
