#pragma once
#include <string_view>

namespace Corvid {

// True when the name, joined to a directory, stays inside it: not empty, not absolute, no drive or
// stream colon, no ".." part, no empty part, not ending in "." and no NUL. "/" and "\" both separate parts.
bool IsSafeRelativeName(std::string_view name);

}  // namespace Corvid
