#pragma once
#include <string>
#include <vector>

namespace Strata {

// Opens the folder `parts` names below the open folder `base`, one part at a time with O_NOFOLLOW, so a
// symbolic link planted below the base cannot lead outside it; creates missing parts when `create` is set.
// Returns the new descriptor (the caller closes it), or -1 with the fault in `fault`.
[[nodiscard]] int OpenFoldersBelow(int base, const std::vector<std::string>& parts, bool create, std::string& fault);

}  // namespace Strata
