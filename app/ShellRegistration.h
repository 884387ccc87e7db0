#pragma once

namespace Corvid {

// Makes every shell component known to scene files, --set, Invoke and platform messages, and every host
// class to scripts: each folder's registration, then the app's own.
void RegisterShell();

}  // namespace Corvid
