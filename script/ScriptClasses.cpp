#include "script/ScriptClasses.h"

#include <algorithm>
#include <vector>

namespace Corvid {

namespace {

// Registration data, the same for every engine of the process, like the component registry.
std::vector<ScriptClassBinder>& Binders() {
  static std::vector<ScriptClassBinder> binders;
  return binders;
}

}  // namespace

void ScriptClasses::Add(ScriptClassBinder bind) {
  auto& binders = Binders();
  if (std::find(binders.begin(), binders.end(), bind) == binders.end()) binders.push_back(bind);
}

void ScriptClasses::BindAll(lua_State* L) {
  for (ScriptClassBinder bind : Binders()) bind(L);
}

}  // namespace Corvid
