#include "services/ServicesRegistration.h"

#include "script/ScriptClasses.h"
#include "services/LocalizationManager.h"

namespace Corvid {

void RegisterServices() { ScriptClasses::Add(BindLocalizationClasses); }

}  // namespace Corvid
