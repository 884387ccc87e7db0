#include "util/UtilRegistration.h"

#include "script/ScriptClasses.h"
#include "util/UtilBindings.h"
#include "util/UtilNodeBindings.h"

namespace Corvid {

void RegisterUtil() {
  ScriptClasses::Add(BindUtilClasses);
  ScriptClasses::Add(BindUtilNodeClasses);
}

}  // namespace Corvid
