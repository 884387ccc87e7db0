/*
 * Hands out the current engine as a reference and throws ScriptError when there is none.
 */
#include "script/RunningEngine.h"

#include "base/ScriptError.h"
#include "engine/Engine.h"

namespace Corvid {

kiln::Engine& RunningEngine() {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine) throw ScriptError("no engine is running");
  return *engine;
}

}  // namespace Corvid
