#pragma once

namespace Corvid {

// Makes every shell component known to scene files, --set, Invoke and platform messages.
void RegisterShellComponents();

}  // namespace Corvid
