#include "script/ScriptPathList.h"

#include <algorithm>

#include "base/JsonFields.h"

namespace Corvid {

std::string ScriptPathList(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::string out = "[";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ", ";
    Strata::AppendJsonString(out, paths[i]);
  }
  out += "]";
  return out;
}

}  // namespace Corvid
