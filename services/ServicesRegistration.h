#pragma once

namespace Corvid {

// Makes the services' classes known to the component registry and to scripts.
void RegisterServices();

}  // namespace Corvid
