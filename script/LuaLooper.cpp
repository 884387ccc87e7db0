/*
 * Forwards the engine's three frame callbacks, with its current times, to the bound LuaState;
 * while none is bound, the callbacks do nothing.
 */
#include "script/LuaLooper.h"

#include "engine/Engine.h"
#include "script/LuaState.h"

namespace Corvid {

void LuaLooper::Update() {
  if (!m_state) return;
  const kiln::Time& time = kiln::Engine::Current()->time();
  m_state->PumpUpdate(time.deltaTime(), time.unscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (m_state) m_state->PumpLateUpdate();
}

void LuaLooper::FixedUpdate() {
  if (m_state) m_state->PumpFixedUpdate(kiln::Engine::Current()->time().fixedDeltaTime());
}

}  // namespace Corvid
