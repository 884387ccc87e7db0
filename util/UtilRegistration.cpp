#include "util/UtilRegistration.h"

#include "script/ScriptClasses.h"
#include "util/UtilBindings.h"

namespace Corvid {

void RegisterUtil() { ScriptClasses::Add(BindUtilClasses); }

}  // namespace Corvid
