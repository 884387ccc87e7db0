#pragma once
#include <memory>
#include <unordered_map>

#include <lua.hpp>

#include "engine/Task.h"
#include "script/lua/Ref.h"

namespace kiln {
class Behaviour;
}

namespace Corvid {

// The scripts' frame tasks: coroutine.start, wait, step, www and stop. Each script coroutine runs as a
// frame task of the host component, so stopping the host's tasks stops them all.
class ScriptCoroutines {
 public:
  ScriptCoroutines(lua_State* L, kiln::Behaviour& host);
  ~ScriptCoroutines();
  ScriptCoroutines(const ScriptCoroutines&) = delete;
  ScriptCoroutines& operator=(const ScriptCoroutines&) = delete;

  void StopAll();
  size_t running() const { return m_running.size(); }

 private:
  enum class Wait { Frame, Seconds, Frames, Done };
  struct Running {
    LuaBind::Ref thread;
    lua_State* co = nullptr;
    kiln::TaskId task = 0;
    Wait wait = Wait::Frame;
    double amount = 0;
    LuaBind::Ref request;
    bool resuming = false;
    bool stopped = false;
  };

  static int LuaStart(lua_State* L);
  static int LuaWait(lua_State* L);
  static int LuaStep(lua_State* L);
  static int LuaWww(lua_State* L);
  static int LuaStop(lua_State* L);
  static ScriptCoroutines& Self(lua_State* L);
  Running* Current(lua_State* L);

  // Runs the coroutine to its next wait; false when it has finished, failed or was stopped.
  bool Resume(Running& running, int nargs);
  bool RequestDone(const LuaBind::Ref& request) const;
  kiln::Task Drive(Running* running);
  void Forget(lua_State* co);

  lua_State* m_L;
  kiln::Behaviour& m_host;
  std::unordered_map<lua_State*, std::unique_ptr<Running>> m_running;
};

}  // namespace Corvid
