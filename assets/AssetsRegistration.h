#pragma once

namespace Corvid {

// Makes the panel and asset components known to scene files, and their classes to scripts.
void RegisterAssets();

}  // namespace Corvid
