#pragma once

namespace Strata {

// Makes the package's components known to scene files and --set, its classes to scripts, and starts the
// updater with every engine.
void Register();

}  // namespace Strata
