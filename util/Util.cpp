#include "util/Util.h"

#include "app/AppConst.h"
#include "app/AppFacade.h"
#include "app/ManagerName.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "services/Debug.h"
#include "util/Text.h"

namespace Corvid {

std::string Util::DataPath() {
  kiln::Engine* engine = kiln::Engine::Current();
  const std::string root = engine ? engine->application().persistentDataPath() : std::string();
  return root + "/" + AsciiLower(AppConst::AppName) + "/";
}

LuaManager* Util::ScriptManager() { return AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); }

std::optional<std::vector<LuaBind::Value>> Util::CallMethod(const std::string& module, const std::string& func,
                                                            const std::vector<LuaBind::Value>& args) {
  LuaManager* lua = ScriptManager();
  if (!lua) return std::nullopt;
  return lua->CallFunction(module + "." + func, args);
}

void Util::CallLuaMethod(const std::string& module, const std::string& func) {
  if (LuaManager* lua = ScriptManager()) lua->CallFunction(module + "." + func);
}

void Util::ClearMemory() {
  if (LuaManager* lua = ScriptManager()) lua->LuaGC();
}

void Util::Log(const std::string& message) { Debug::Log(message); }
void Util::LogWarning(const std::string& message) { Debug::LogWarning(message); }
void Util::LogError(const std::string& message) { Debug::LogError(message); }

}  // namespace Corvid
