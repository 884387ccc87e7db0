#include "script/HostClasses.h"

#include "update/strata/StrataBindings.h"

namespace Corvid {

void BindHostClasses(lua_State* L) {
  BindEngineClasses(L);
  BindAppClasses(L);
  BindFrameClasses(L);
  BindNetClasses(L);
  BindScriptClasses(L);
  BindUtilClasses(L);
  Strata::BindSchedulerClasses(L);
  Strata::BindUtilityClasses(L);
  Strata::BindManifestClasses(L);
  Strata::BindVersionsClasses(L);
  Strata::BindAssetClasses(L);
}

}  // namespace Corvid
