#pragma once
#include <string>

#include "engine/Object.h"

namespace kiln {

// How the values of two touching colliders' materials combine.
enum class PhysicMaterialCombine { Average = 0, Multiply = 1, Minimum = 2, Maximum = 3 };

// Friction and bounce of a collider's surface; only held, no contact is solved with it.
class PhysicMaterial : public Object {
 public:
  explicit PhysicMaterial(std::string name = {}) : Object(std::move(name)) {}
  // An instance: the same values under the name "<name> (Instance)".
  PhysicMaterial(const PhysicMaterial& original)
      : Object(original.name() + " (Instance)"),
        dynamicFriction(original.dynamicFriction),
        staticFriction(original.staticFriction),
        bounciness(original.bounciness),
        frictionCombine(original.frictionCombine),
        bounceCombine(original.bounceCombine) {}
  PhysicMaterial& operator=(const PhysicMaterial&) = delete;

  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
};

}  // namespace kiln
