/*
 * Registers LuaManager with the engine's component registry under a fixed name and hands four
 * binding functions to ScriptClasses as pointers; no Lua state is needed at this point.
 */
#include "script/ScriptRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/SceneBindings.h"
#include "script/ScriptClasses.h"
#include "script/UiBindings.h"

namespace Corvid {

void RegisterScriptHost() {
  kiln::ComponentRegistry::Instance().Register<LuaManager>("Corvid.LuaManager");
  ScriptClasses::Add(BindEngineClasses);
  ScriptClasses::Add(BindUiClasses);
  ScriptClasses::Add(BindSceneClasses);
  ScriptClasses::Add(BindScriptClasses);
}

}  // namespace Corvid
