#pragma once

namespace Corvid {

// Makes the loading scene known to scene files, and the bundles the source of the scripts.
void RegisterUpdate();

}  // namespace Corvid
