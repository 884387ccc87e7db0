#pragma once
#include "base/Singleton.h"

// The iOS counterpart of the SDK bridge: it only keeps its node across scene loads.
class IOSManager : public Corvid::Singleton<IOSManager> {
 public:
  void Awake() override;
};
