#pragma once
#include "engine/Component.h"

namespace Corvid {

class LuaState;

// The runtime's per-frame pump: drives the scripts' UpdateBeat, LateUpdateBeat and FixedUpdateBeat.
class LuaLooper : public kiln::Behaviour {
 public:
  void Bind(LuaState* state) { m_state = state; }
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  LuaState* m_state = nullptr;
};

}  // namespace Corvid
