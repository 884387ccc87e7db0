#pragma once
#include "engine/Component.h"

namespace Corvid {

// The first scene's preparation before any resource is checked: platform, log switches, the interface
// language with its opening strings, and the SDK bridge (which makes the host node "GameManager").
class GameInit : public kiln::Behaviour {
 public:
  void Awake() override;
};

}  // namespace Corvid
