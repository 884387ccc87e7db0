#pragma once

namespace Corvid {

// Makes the services' classes known to scripts.
void RegisterServices();

}  // namespace Corvid
