/*
 * Connects the package to the engine: two components with their settable fields, a startup hook
 * for the updater, and the script classes, which are handed over as the single function
 * BindClasses.
 */
#include "strata/StrataRegistration.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "script/ScriptClasses.h"
#include "strata/StrataBindings.h"
#include "strata/Updater.h"
#include "strata/example/Startup.h"

namespace Strata {

namespace {

void BindClasses(lua_State* L) {
  // Comes before the asset classes because it binds Loadable, which Strata.Asset names as its
  // base.
  BindSchedulerClasses(L);
  BindUtilityClasses(L);
  BindManifestClasses(L);
  BindVersionsClasses(L);
  BindAssetClasses(L);
}

}  // namespace

void Register() {
  auto& registry = kiln::ComponentRegistry::Instance();
  // The quoted names are what scene files refer to; changing one breaks the files that use it,
  // even if the member stays.
  registry.Register<Updater>("Strata.Updater")
      .Field("_maxUpdateTimeSlice", &Updater::_maxUpdateTimeSlice)
      .Field("webRequestTimeout", &Updater::webRequestTimeout)
      .Field("webDocumentLimit", &Updater::webDocumentLimit);
  registry.Register<Example::Startup>("Strata.Example.Startup")
      .Field("downloadURL", &Example::Startup::downloadURL)
      .Field("autoUpdate", &Example::Startup::autoUpdate)
      .Field("loggable", &Example::Startup::loggable)
      .Field("loadKeys", &Example::Startup::loadKeys)
      .Field("loadMode", &Example::Startup::loadMode)
      .Field("nextScene", &Example::Startup::nextScene);
  kiln::Engine::AddStartupHook("Strata.Updater", [](kiln::Engine&) { Updater::InitializeOnLoad(); });
  Corvid::ScriptClasses::Add(BindClasses);
}

}  // namespace Strata
