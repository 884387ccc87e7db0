/*
 * Adds frame-based waiting to Lua's coroutine table. start makes a thread, records it in m_running
 * and runs it at once up to its first yield; if it has not ended by then, Drive carries it on as a
 * host task. wait, step and www only write what to wait for into the thread's record and yield.
 * Drive reads that record, waits and resumes, until Resume returns false and the record is erased.
 */
#include "script/ScriptCoroutines.h"

#include <string>

#include "base/Debug.h"
#include "engine/Component.h"
#include "script/lua/Traceback.h"

namespace Corvid {

ScriptCoroutines::ScriptCoroutines(lua_State* L, kiln::Behaviour& host) : m_L(L), m_host(host) {
  static const luaL_Reg functions[] = {
      {"start", LuaStart}, {"wait", LuaWait}, {"step", LuaStep}, {"www", LuaWww}, {"stop", LuaStop}};
  // The coroutine library must already be open; only these five names are set in its table. Each
  // closure carries this object as a raw pointer, which Self reads back, so the object has to
  // outlive their calls.
  lua_getglobal(L, "coroutine");
  for (const auto& f : functions) {
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, f.func, 1);
    lua_setfield(L, -2, f.name);
  }
  lua_pop(L, 1);
}

ScriptCoroutines::~ScriptCoroutines() { StopAll(); }

void ScriptCoroutines::StopAll() {
  m_host.StopAllTasks();
  // A coroutine that is running now (it asked for this) is forgotten once it yields.
  std::erase_if(m_running, [](auto& entry) {
    // Resume still uses the record of a running coroutine, so that one is only marked here and
    // erased later.
    entry.second->stopped = true;
    return !entry.second->resuming;
  });
}

ScriptCoroutines& ScriptCoroutines::Self(lua_State* L) {
  return *static_cast<ScriptCoroutines*>(lua_touserdata(L, lua_upvalueindex(1)));
}

ScriptCoroutines::Running* ScriptCoroutines::Current(lua_State* L) {
  auto it = m_running.find(L);
  return it == m_running.end() ? nullptr : it->second.get();
}

void ScriptCoroutines::Forget(lua_State* co) { m_running.erase(co); }

int ScriptCoroutines::LuaStart(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  ScriptCoroutines& self = Self(L);
  const int nargs = lua_gettop(L) - 1;
  lua_State* co = lua_newthread(L);
  auto running = std::make_unique<Running>();
  running->thread = LuaBind::Ref::FromStack(L, -1);
  running->co = co;
  lua_insert(L, 1);  // keep the thread below the function and arguments
  // For start(f, 10, 20) nargs is 2, so three values move over and only the thread stays on L.
  lua_xmove(L, co, nargs + 1);
  Running* raw = running.get();
  // Recorded before the first run, since wait, step and www look the thread up while it runs.
  self.m_running.emplace(co, std::move(running));
  if (self.Resume(*raw, nargs))
    raw->task = self.m_host.StartTask(self.Drive(raw));
  else
    self.Forget(co);
  lua_settop(L, 1);
  return 1;
}

int ScriptCoroutines::LuaWait(lua_State* L) {
  const double seconds = luaL_checknumber(L, 1);
  Running* running = Self(L).Current(L);
  if (!running) return luaL_error(L, "coroutine.wait must be called inside coroutine.start");
  running->wait = Wait::Seconds;
  running->amount = seconds;
  return lua_yield(L, 0);
}

int ScriptCoroutines::LuaStep(lua_State* L) {
  const double frames = luaL_optnumber(L, 1, 1);
  Running* running = Self(L).Current(L);
  if (!running) return luaL_error(L, "coroutine.step must be called inside coroutine.start");
  running->wait = Wait::Frames;
  // At least one frame: 0 becomes 1. A value of 2.7 is kept and cut to 2 when Drive counts.
  running->amount = frames < 1 ? 1 : frames;
  return lua_yield(L, 0);
}

int ScriptCoroutines::LuaWww(lua_State* L) {
  luaL_checkany(L, 1);
  Running* running = Self(L).Current(L);
  if (!running) return luaL_error(L, "coroutine.www must be called inside coroutine.start");
  running->wait = Wait::Done;
  running->request = LuaBind::Ref::FromStack(L, 1);
  return lua_yield(L, 0);
}

int ScriptCoroutines::LuaStop(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTHREAD) return 0;
  ScriptCoroutines& self = Self(L);
  lua_State* co = lua_tothread(L, 1);
  Running* running = self.Current(co);
  if (!running) return 0;
  running->stopped = true;
  // A coroutine that stops itself is cleaned up once it yields.
  if (!running->resuming) {
    // The task is stopped first, because Drive holds a pointer to the record that Forget deletes.
    self.m_host.StopTask(running->task);
    self.Forget(co);
  }
  return 0;
}

bool ScriptCoroutines::Resume(Running& running, int nargs) {
  // A plain coroutine.yield() sets no wait, so this default resumes it on the next frame.
  running.wait = Wait::Frame;
  running.request = {};
  running.resuming = true;
  const int status = lua_resume(running.co, nargs);
  running.resuming = false;
  if (running.stopped) return false;
  if (status == LUA_YIELD) {
    // Drops the yielded values, so that they are not handed back as results of the yield on the
    // next resume.
    lua_settop(running.co, 0);
    return true;
  }
  if (status != 0) {
    const char* message = lua_tostring(running.co, -1);
    // lua_resume does not unwind a failed thread, so its stack can still be read here; the text is
    // built on m_L.
    luaL_traceback(m_L, running.co, message ? message : "(error object is not a string)", 0);
    Debug::LogError(lua_tostring(m_L, -1));
    lua_pop(m_L, 1);
  }
  return false;
}

namespace {
// Reads request.isDone (a value or a method); run protected, since a host object may raise on it.
int CheckDone(lua_State* L) {
  lua_getfield(L, 1, "isDone");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
  }
  lua_pushboolean(L, lua_toboolean(L, -1));
  return 1;
}
}  // namespace

bool ScriptCoroutines::RequestDone(const LuaBind::Ref& request) const {
  if (!request.valid()) return true;
  // base is the handler's slot: with 4 values on the stack it is 5, and cutting back to 4 restores
  // the stack on both paths.
  const int base = lua_gettop(m_L) + 1;
  LuaBind::PushMessageHandler(m_L);
  lua_pushcfunction(m_L, CheckDone);
  request.Push(m_L);
  if (lua_pcall(m_L, 1, 1, base) != 0) {
    const std::string error = LuaBind::ErrorText(m_L);
    lua_settop(m_L, base - 1);
    Debug::LogError("coroutine.www: the request's isDone failed: " + error);
    // Counted as done, so a broken request cannot hold the coroutine forever.
    return true;
  }
  const bool done = lua_toboolean(m_L, -1);
  lua_settop(m_L, base - 1);
  return done;
}

// The first wait was already set by the run in LuaStart, so the loop waits before it resumes.
kiln::Task ScriptCoroutines::Drive(Running* running) {
  for (;;) {
    switch (running->wait) {
      case Wait::Seconds: co_await kiln::WaitSeconds(running->amount); break;
      case Wait::Frames:
        for (int i = 0; i < static_cast<int>(running->amount); ++i) co_await kiln::NextFrame();
        break;
      case Wait::Done: co_await kiln::WaitUntil([this, running] { return RequestDone(running->request); }); break;
      case Wait::Frame: co_await kiln::NextFrame(); break;
    }
    if (!Resume(*running, 0)) {
      Forget(running->co);
      co_return;
    }
  }
}

}  // namespace Corvid
