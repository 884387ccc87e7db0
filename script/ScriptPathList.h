#pragma once
#include <string>
#include <vector>

namespace Corvid {

// The script path list's text for the given paths (each ending in ".lua"): a JSON array, shortest first and
// then in byte order, so that the loader's first-substring lookup finds an exact entry ("Main.lua") before a
// longer one that contains it ("A/Main.lua").
std::string ScriptPathList(std::vector<std::string> paths);

}  // namespace Corvid
