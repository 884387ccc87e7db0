#pragma once

namespace Corvid {

// Makes Corvid.Util known to scripts.
void RegisterUtil();

}  // namespace Corvid
