#include "services/ServicesRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"
#include "services/GameAudioManager.h"
#include "services/LocalizationManager.h"

namespace Corvid {

void RegisterServices() {
  kiln::ComponentRegistry::Instance().Register<GameAudioManager>("Corvid.GameAudioManager");
  ScriptClasses::Add(BindLocalizationClasses);
  ScriptClasses::Add(BindGameAudioClasses);
}

}  // namespace Corvid
