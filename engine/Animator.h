#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/RuntimeAnimatorController.h"

namespace kiln {

// An animator with its controller's clips; the controller is shared by the copies of its node, as an asset.
class Animator : public Behaviour {
 public:
  std::shared_ptr<RuntimeAnimatorController> controller;
  float speed = 1;

  RuntimeAnimatorController* runtimeAnimatorController() const { return controller.get(); }
};

// A scene file names the controller's clips as ParseClipList reads them; "" is no controller.
bool ConvertField(const FieldValue& value, std::shared_ptr<RuntimeAnimatorController>& out);

}  // namespace kiln
