#pragma once
#include <string>
#include <string_view>

#include "base/SafeNames.h"

namespace Strata {

using Corvid::IsSafeRelativeName;

// A listed manifest file name's manifest name: "ui_1a2b" gives "ui", "ui" and "_ui" give themselves.
// Taken from the first non-empty part, so "_ui_1a2b" names "ui" rather than an empty manifest.
std::string ManifestNameOf(std::string_view fileName);

// The version file that lies beside a file.
std::string VersionFileOf(std::string_view file);

}  // namespace Strata
