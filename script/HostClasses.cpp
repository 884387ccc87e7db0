#include "script/HostClasses.h"

namespace Corvid {

void BindHostClasses(lua_State* L) {
  BindEngineClasses(L);
  BindAppClasses(L);
  BindFrameClasses(L);
  BindNetClasses(L);
  BindScriptClasses(L);
  BindUtilClasses(L);
}

}  // namespace Corvid
