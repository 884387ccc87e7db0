#pragma once

namespace Corvid {

// Makes the panel and resource managers known to scene files.
void RegisterAssets();

}  // namespace Corvid
