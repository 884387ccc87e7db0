/*
 * Forwards general calls to the data path, the log and the registered script manager, which is
 * looked up afresh on each call, so nothing here holds on to it.
 */
#include "util/Util.h"

#include "base/AppConst.h"
#include "base/Debug.h"

namespace Corvid {

std::string Util::DataPath() { return AppConst::DataPath(); }

// Joins the names with a dot, so "Game" and "Start" call "Game.Start"; without a manager the
// answer is nullopt.
std::optional<std::vector<LuaBind::Value>> Util::CallMethod(const std::string& module, const std::string& func,
                                                            const std::vector<LuaBind::Value>& args) {
  LuaManager* lua = LuaManager::Registered();
  if (!lua) return std::nullopt;
  return lua->CallFunction(module + "." + func, args);
}

void Util::CallLuaMethod(const std::string& module, const std::string& func) {
  if (LuaManager* lua = LuaManager::Registered()) lua->CallFunction(module + "." + func);
}

void Util::ClearMemory() {
  if (LuaManager* lua = LuaManager::Registered()) lua->LuaGC();
}

void Util::Log(const std::string& message) { Debug::Log(message); }
void Util::LogWarning(const std::string& message) { Debug::LogWarning(message); }
void Util::LogError(const std::string& message) { Debug::LogError(message); }

}  // namespace Corvid
