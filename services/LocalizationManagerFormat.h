#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Corvid {

// One argument of the string-building calls: nothing (a script's nil), a text, a number or a truth value.
class FormatArg {
 public:
  using Data = std::variant<std::monostate, std::string, double, int64_t, uint64_t, bool>;

  FormatArg() = default;
  FormatArg(std::string text) : m_data(std::move(text)) {}
  FormatArg(std::string_view text) : m_data(std::string(text)) {}
  FormatArg(const char* text) : m_data(std::string(text ? text : "")) {}
  FormatArg(char c) : m_data(std::string(1, c)) {}
  FormatArg(bool b) : m_data(b) {}
  template <std::signed_integral T>
    requires(!std::is_same_v<T, char>)
  FormatArg(T n) : m_data(static_cast<int64_t>(n)) {}
  template <std::unsigned_integral T>
    requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  FormatArg(T n) : m_data(static_cast<uint64_t>(n)) {}
  template <std::floating_point T>
  FormatArg(T d) : m_data(static_cast<double>(d)) {}

  const Data& data() const { return m_data; }

 private:
  Data m_data;
};

using FormatArgs = std::vector<FormatArg>;

// Appends the argument's text as scripts show it: numbers as the script runtime prints them (12, 0.5),
// whole numbers below 2^53 with all their digits, truth values as True and False, nothing as nothing.
void AppendArgText(std::string& out, const FormatArg& arg);

// Appends `format` with its placeholders filled: "{index[,alignment][:format]}", "{{" and "}}" for braces.
// Alignment pads to a width, on the left (positive) or right (negative). Number formats: N, F, D, X, E and P
// with an optional precision ("N0", "F2", "D3", "x8"), rounding halves away from zero. Throws
// Corvid::ScriptError for a malformed format, a placeholder without an argument or an unsupported format;
// `out` then holds what was appended before the fault.
void AppendComposite(std::string& out, std::string_view format, const FormatArgs& args);

}  // namespace Corvid
