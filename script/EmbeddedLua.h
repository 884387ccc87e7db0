#pragma once
#include <string_view>
#include <vector>

namespace Corvid {

// Lua files compiled into the host: its own start script and the pure-Lua parts of the socket module.
struct EmbeddedLuaFile {
  std::string_view name;
  std::string_view text;
};
const std::vector<EmbeddedLuaFile>& EmbeddedLuaFiles();

}  // namespace Corvid
