#include "assets/AssetsRegistration.h"

#include "assets/AssetsBindings.h"
#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"

namespace Corvid {

void RegisterAssets() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<PanelManager>("Corvid.PanelManager");
  registry.Register<ResourceManager>("Corvid.ResourceManager");
  ScriptClasses::Add(BindAssetsClasses);
}

}  // namespace Corvid
