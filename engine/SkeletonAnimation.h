#pragma once
#include <string>

#include "engine/Component.h"

namespace kiln {

// A skeletal animation as properties: the animation it plays, how fast and whether it loops. Headless,
// there is no skeleton to pose.
class SkeletonAnimation : public Behaviour {
 public:
  std::string animationName;
  float timeScale = 1;
  bool loop = false;
};

}  // namespace kiln
