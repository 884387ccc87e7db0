#include "services/ServicesRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"
#include "services/LocalizationManager.h"
#include "services/LogManager.h"

namespace Corvid {

void RegisterServices() {
  kiln::ComponentRegistry::Instance().Register<LogManager>("LogManager");
  ScriptClasses::Add(BindLocalizationClasses);
  ScriptClasses::Add(BindLogManagerClass);
}

}  // namespace Corvid
