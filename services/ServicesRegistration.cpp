/*
 * Registers three components with the engine under the names given here, and adds four binding
 * functions to the script classes. Localization takes part only in the second step, so it has
 * script bindings but no component entry here.
 */
#include "services/ServicesRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"
#include "services/GameAudioManager.h"
#include "services/LocalizationManager.h"
#include "services/LogManager.h"
#include "services/WebRequestTools.h"

namespace Corvid {

void RegisterServices() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<LogManager>("LogManager");
  registry.Register<GameAudioManager>("GameAudioManager");
  registry.Register<WebRequestTools>("WebRequestTools").Field("sKey", &WebRequestTools::sKey);
  ScriptClasses::Add(BindLocalizationClasses);
  ScriptClasses::Add(BindLogManagerClass);
  ScriptClasses::Add(BindGameAudioClasses);
  ScriptClasses::Add(BindWebRequestTools);
}

}  // namespace Corvid
