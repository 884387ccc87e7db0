#pragma once
#include "engine/Component.h"

namespace Glasswing {

// Hides its node and the node's children on the first frame and shows them again delayTime seconds later.
class Delay : public kiln::Behaviour {
 public:
  float delayTime = 1;

  void Start() override;
  void Show();

 private:
  void SetShown(bool shown);
};

}  // namespace Glasswing
