#pragma once
#include "engine/Component.h"

namespace Corvid {

// The main scene's entry: starts the facade on its first frame.
class Main : public kiln::Behaviour {
 public:
  void Start() override;
};

}  // namespace Corvid
