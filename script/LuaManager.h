#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Base.h"
#include "script/LuaState.h"
#include "script/lua/Value.h"

namespace Corvid {

class LuaLoader;
class LuaLooper;
class ScriptCoroutines;

// Owns the script runtime: creates it when added, starts it and the entry script on request, keeps the
// per-frame pump running and calls script functions by name.
class LuaManager : public Manager {
 public:
  LuaManager();
  ~LuaManager() override;

  static LuaManager* Instance();
  // The manager registered with the facade under its manager name, or null: what the subsystems' calls
  // into scripts go through.
  static LuaManager* Registered();

  void Awake() override;
  // Script path list, runtime start, the entry script "Main" and its function, the pump. False when the
  // entry script or function is missing or fails (logged, and kept in startError()); the start stops there.
  bool InitStart();
  // Why the last InitStart failed; empty after one that succeeded.
  const std::string& startError() const { return m_startError; }
  // Runs a script module; throws ScriptError when it cannot be read or fails.
  std::vector<LuaBind::Value> DoFile(std::string_view name);
  // The table that the module returns (an invalid reference when it returns none).
  LuaBind::Ref DoFileLT(std::string_view name);

  // Calls the function at the dotted path; nothing when there is none (the miss is logged). A script error
  // is thrown as ScriptError.
  std::optional<std::vector<LuaBind::Value>> CallFunction(std::string_view name, const std::vector<LuaBind::Value>& args);
  void CallFunction(std::string_view name) {
    if (lua) lua->CallIgnoringResults(name);
  }
  template <class... P>
  void CallFunction(std::string_view name, const P&... p) {
    if (lua) lua->CallIgnoringResults(name, p...);
  }

  void LuaGC();
  void Close();
  // Close for callers inside the runtime (scripts): the state must outlive the running call.
  void CloseAtEndOfFrame();
  void AddLuaSearchPath(const std::string& p);
  void RemoveLuaSearchPath(const std::string& p);
  void StopAllCoroutineByLua();
  void InitLuaBundle() {}
  void OpenLuaSocket();

  LuaState* state() const { return lua.get(); }
  LuaLoader* luaLoader() const { return loader.get(); }

 private:
  std::unique_ptr<LuaLoader> loader;
  std::unique_ptr<LuaState> lua;
  std::unique_ptr<ScriptCoroutines> coroutines;
  kiln::Handle<LuaLooper> loop;
  std::string m_startError;
};

}  // namespace Corvid
