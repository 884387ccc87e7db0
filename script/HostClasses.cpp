/*
 * Runs the subsystems' binding functions on one Lua state, so that a single call registers the
 * host's classes. The engine's come first, then the shell's own, and those of Strata last.
 */
#include "script/HostClasses.h"

#include "platform/SDKBindings.h"
#include "script/UiBindings.h"
#include "services/LocalizationManager.h"
#include "update/strata/StrataBindings.h"

namespace Corvid {

void BindHostClasses(lua_State* L) {
  BindEngineClasses(L);
  BindUiClasses(L);
  BindAppClasses(L);
  BindFrameClasses(L);
  BindNetClasses(L);
  BindScriptClasses(L);
  BindUtilClasses(L);
  BindSDKClasses(L);
  BindLocalizationClasses(L);
  Strata::BindSchedulerClasses(L);
  Strata::BindUtilityClasses(L);
  Strata::BindManifestClasses(L);
  Strata::BindVersionsClasses(L);
  Strata::BindAssetClasses(L);
}

}  // namespace Corvid
