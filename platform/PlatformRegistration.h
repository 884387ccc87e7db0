#pragma once

namespace Corvid {

// Makes the platform bridge's managers known to scene files, platform messages and scripts.
void RegisterPlatform();

}  // namespace Corvid
