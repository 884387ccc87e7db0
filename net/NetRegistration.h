#pragma once

namespace Corvid {

// Makes the three connections known to scene files, --set, Invoke and scripts.
void RegisterNet();

}  // namespace Corvid
