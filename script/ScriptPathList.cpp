/*
 * Sorts its own copy of the paths with a size-first comparison, then streams them in that order
 * through a JsonWriter and takes the finished text.
 */
#include "script/ScriptPathList.h"

#include <algorithm>

#include "base/JsonWriter.h"

namespace Corvid {

std::string ScriptPathList(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  JsonWriter out;
  out.BeginArray(JsonWriter::Layout::Spaced);
  for (const std::string& path : paths) out.String(path);
  return out.EndArray().Take();
}

}  // namespace Corvid
