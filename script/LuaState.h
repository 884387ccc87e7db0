#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "base/ScriptError.h"
#include "script/FunctionCache.h"
#include "script/lua/Function.h"
#include "script/lua/Ref.h"
#include "script/lua/Stack.h"
#include "script/lua/Value.h"

namespace Corvid {

class LuaLoader;

// The script runtime: a LuaJIT state whose module loading goes through the shell's loader, with calls by
// dotted path. Used on the frame thread only.
class LuaState {
 public:
  explicit LuaState(const LuaLoader& loader);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return m_L; }

  // Opens lpeg, bit and socket.core; then cjson and cjson.safe into the loaded-modules table.
  void OpenNativeModules();
  // Runs the host's start script (the per-frame events).
  void Start();
  bool started() const { return m_started; }

  // Runs the module read through the loader; throws ScriptError ("cannot open <name>" when missing).
  std::vector<LuaBind::Value> DoFile(std::string_view name);

  // Pushes the function at the dotted path ("HallManager.OnInitOK"); false (nothing pushed) when there is
  // none, logging the miss when asked. A function found once is kept for the path until a module runs,
  // since running a module is how scripts redefine their functions.
  bool PushFunction(std::string_view path, bool logMiss) {
    if (const int ref = m_functions.Find(path); ref != LUA_NOREF) {
      lua_rawgeti(m_L, LUA_REGISTRYINDEX, ref);
      return true;
    }
    return ResolveFunction(path, logMiss);
  }
  // Calls the function at the path; nothing when there is none. A script error is thrown as ScriptError.
  template <class... A>
  std::optional<std::vector<LuaBind::Value>> Call(std::string_view path, const A&... args) {
    const int base = lua_gettop(m_L) + 1;
    PushTraceback();
    if (!PushFunction(path, true)) {
      lua_settop(m_L, base - 1);
      return std::nullopt;
    }
    (LuaBind::PushValue<const A&>(m_L, args), ...);
    return Finish(base, static_cast<int>(sizeof...(A)));
  }
  // The same, for callers that use no result: nothing is copied out. False when there is no function.
  template <class... A>
  bool CallIgnoringResults(std::string_view path, const A&... args) {
    PushTraceback();
    if (!PushFunction(path, true)) {
      lua_pop(m_L, 1);
      return false;
    }
    (LuaBind::PushValue<const A&>(m_L, args), ...);
    constexpr int nargs = static_cast<int>(sizeof...(A));
    if (lua_pcall(m_L, nargs, 0, -(nargs + 2)) != 0) Fail(lua_gettop(m_L) - 1);
    lua_pop(m_L, 1);  // the traceback handler
    return true;
  }
  std::optional<std::vector<LuaBind::Value>> CallWithValues(std::string_view path,
                                                            const std::vector<LuaBind::Value>& args);

  // The pump's per-frame calls into the start script's events.
  void PumpUpdate(double deltaTime, double unscaledDeltaTime);
  void PumpLateUpdate();
  void PumpFixedUpdate(double fixedDeltaTime);

  // A full collection (the collect option with argument 0).
  void Collect();
  // The runtime's own file search list (package.path); the shell's loader does not use it.
  void AddSearchPath(const std::string& directory);
  void RemoveSearchPath(const std::string& directory);
  std::string searchPath() const;

  // Turns a failed call's text (message, then "stack traceback:") into a ScriptError.
  static ScriptError ErrorOf(const std::string& text);
  // Logs a failed call of a script function handle, with its traceback; nothing for one that succeeded.
  static void LogFailure(const LuaBind::CallResult& result, const kiln::Object* context = nullptr);

 private:
  // Calls the function above the traceback handler at base with the nargs arguments on top.
  std::vector<LuaBind::Value> Finish(int base, int nargs);
  static int LoaderSearcher(lua_State* L);
  // Takes the error off the stack down to base and throws it.
  [[noreturn]] void Fail(int base);
  void PushTraceback() { lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_traceback); }
  // PushFunction for a path that is not cached yet.
  bool ResolveFunction(std::string_view path, bool logMiss);

  lua_State* m_L = nullptr;
  const LuaLoader& m_loader;
  bool m_started = false;
  int m_traceback = LUA_NOREF;
  // Functions found by dotted path, kept as the runtime keeps them: a later call does no lookup.
  FunctionCache m_functions;
  LuaBind::Function m_pumpUpdate, m_pumpLate, m_pumpFixed;
};

}  // namespace Corvid
