#pragma once

namespace Corvid {

// Makes the panel and resource managers known to scene files and the asset classes to scripts.
void RegisterAssets();

}  // namespace Corvid
