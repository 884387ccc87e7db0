#include "assets/AssetsRegistration.h"

#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "engine/ComponentRegistry.h"

namespace Corvid {

void RegisterAssets() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<PanelManager>("Corvid.PanelManager");
  registry.Register<ResourceManager>("Corvid.ResourceManager");
}

}  // namespace Corvid
