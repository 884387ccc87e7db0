#pragma once
#include <optional>
#include <string>
#include <vector>

#include "script/LuaManager.h"
#include "script/lua/Value.h"

namespace Corvid {

// The utility class that scripts call; every part of the shell reaches the scripts through its by-name
// calls, which do nothing while no script manager is registered.
class Util {
 public:
  // The shell's folder in the persistent data directory; ends in "corvid/".
  static std::string DataPath();

  static std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& module, const std::string& func,
                                                               const std::vector<LuaBind::Value>& args = {});
  static void CallLuaMethod(const std::string& module, const std::string& func);
  template <class P>
  static void CallLuaMethod(const std::string& module, const std::string& func, const P& parm) {
    if (LuaManager* lua = ScriptManager()) lua->CallFunction(module + "." + func, parm);
  }
  template <class P, class P1>
  static void CallLuaMethod(const std::string& module, const std::string& func, const P& parm, const P1& parm1) {
    if (LuaManager* lua = ScriptManager()) lua->CallFunction(module + "." + func, parm, parm1);
  }
  static void ClearMemory();

  static void Log(const std::string& message);
  static void LogWarning(const std::string& message);
  static void LogError(const std::string& message);

 private:
  static LuaManager* ScriptManager();
};

}  // namespace Corvid
