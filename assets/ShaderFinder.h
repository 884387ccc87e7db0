#pragma once
#include "engine/Component.h"

namespace Corvid {

// Binds the materials under its node to the running app's shaders by shader name, so that materials out of
// bundles use this app's shaders. Runs once, when the component wakes.
class ShaderFinder : public kiln::Behaviour {
 public:
  void Awake() override;
};

}  // namespace Corvid
