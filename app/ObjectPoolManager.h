#pragma once
#include "app/Base.h"

namespace Corvid {

// Registered at start-up in its fixed place; its behaviour comes with the timers, worker and pools.
class ObjectPoolManager : public Manager {};

}  // namespace Corvid
