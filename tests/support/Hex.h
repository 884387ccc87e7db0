#pragma once
#include <string>
#include <string_view>

namespace corvid::test {

// Byte strings written as hex pairs: Hex("61 00") is "a\0".
inline std::string Hex(std::string_view pairs) {
  std::string out;
  for (size_t i = 0; i + 2 <= pairs.size(); i += 3)
    out += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
  return out;
}

}  // namespace corvid::test
