#pragma once
#include "base/Base.h"

namespace Corvid {

// Registered at start-up in its fixed place; its behaviour comes with the asset and panel work.
class ResourceManager : public Manager {};

}  // namespace Corvid
