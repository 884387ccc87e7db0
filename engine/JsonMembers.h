#pragma once
#include <simdjson.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// What the engine's JSON file readers (scene and node-template files, material entries) share: a problem
// thrown inside the reader, which its entry point turns into its own error with the source in front.
namespace kiln::json {

using simdjson::dom::element;

struct Problem : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] inline void Fail(const std::string& what) { throw Problem(what); }

inline std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

inline simdjson::dom::object Object(element value, const std::string& where) {
  simdjson::dom::object object;
  if (value.get(object) != simdjson::SUCCESS) Fail(where + " must be an object");
  return object;
}

// The members of an object by name, each at most once; another name is a problem ("<where>: unknown member
// 'x'").
template <size_t N>
std::array<std::optional<element>, N> Members(element value, const std::array<const char*, N>& names,
                                              const std::string& where) {
  std::array<std::optional<element>, N> found;
  for (auto [key, member] : Object(value, where)) {
    size_t i = 0;
    while (i < N && key != names[i]) ++i;
    if (i == N) Fail(where + ": unknown member " + Quote(key));
    if (found[i]) Fail(where + ": member " + Quote(key) + " given twice");
    found[i] = member;
  }
  return found;
}

inline std::string String(element value, const std::string& what) {
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) Fail(what + " must be a string");
  return std::string(text);
}

}  // namespace kiln::json
