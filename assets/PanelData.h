#pragma once
#include <string>

#include "script/lua/Function.h"
#include "script/lua/Table.h"

namespace Corvid {

// What a panel opened with the back option was opened with, so going back can open it again.
struct PanelData {
  std::string Name;
  bool ShowProgress = false;
  LuaBind::Function Func;
  LuaBind::Table Lt;
};

}  // namespace Corvid
