#include "services/ServicesRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"
#include "services/LocalizationManager.h"
#include "services/WebRequestTools.h"

namespace Corvid {

void RegisterServices() {
  ScriptClasses::Add(BindLocalizationClasses);
  kiln::ComponentRegistry::Instance().Register<WebRequestTools>("Corvid.WebRequestTools").Field("sKey", &WebRequestTools::sKey);
  ScriptClasses::Add(BindWebRequestTools);
}

}  // namespace Corvid
