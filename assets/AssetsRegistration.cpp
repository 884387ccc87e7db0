/*
 * Connects the asset code to the engine at startup: component types go into the registry under
 * their scene names, and the script binders are handed to ScriptClasses as functions. The name
 * strings must match those used in scenes.
 */
#include "assets/AssetsRegistration.h"

#include "assets/AssetsBindings.h"
#include "assets/GameResManager.h"
#include "assets/LuaBehaviour.h"
#include "assets/PanelBindings.h"
#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "assets/ShaderFinder.h"
#include "assets/UtilAssetOperations.h"
#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"

namespace Corvid {

void RegisterAssets() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<PanelManager>("Corvid.PanelManager");
  registry.Register<ResourceManager>("Corvid.ResourceManager");
  // PanelName is the one field exposed here, so it can be set by name.
  registry.Register<LuaBehaviour>("Corvid.LuaBehaviour").Field("PanelName", &LuaBehaviour::PanelName);
  registry.Register<GameResManager>("GameResManager");
  registry.Register<ShaderFinder>("ShaderFinder");
  ScriptClasses::Add(BindAssetsClasses);
  ScriptClasses::Add(BindPanelClasses);
  ScriptClasses::Add(BindUtilPanelClasses);
  ScriptClasses::Add(UtilAssetOperations::Bind);
}

}  // namespace Corvid
