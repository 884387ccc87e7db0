/*
 * Owns one Lua state and carries calls between host and scripts. Modules enter through require, by
 * way of LoaderSearcher, or through DoFile; both read from the loader and first drop the cached
 * function references, because new code may redefine those functions. ResolveFunction walks a
 * dotted path and caches what it finds. Host calls run under a traceback handler, and Finish and
 * Fail turn the outcome into values or a ScriptError with the stack restored. The pump methods do
 * nothing until Start has taken their functions from the prelude.
 */
#include "script/LuaState.h"

#include "script/LuaConst.h"

#include "base/Debug.h"
#include "engine/Engine.h"
#include "script/EmbeddedLua.h"
#include "script/LuaLoader.h"
#include "script/lua/StateToken.h"
#include "script/lua/Traceback.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace Corvid {

namespace {

// print goes to the log, arguments joined by tabs as the standard print does. The line is built in a
// Lua buffer, so a failing __tostring raises before any C++ object exists.
int Print(lua_State* L) {
  if (!LuaConst::useLog) return 0;
  const int n = lua_gettop(L);
  luaL_Buffer line;
  luaL_buffinit(L, &line);
  for (int i = 1; i <= n; ++i) {
    // Looked up anew for each argument, so a tostring that scripts have replaced takes effect.
    // Arguments are read by positive index because the buffer may keep pieces on the stack above
    // them.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) luaL_addchar(&line, '\t');
    luaL_addvalue(&line);
  }
  luaL_pushresult(&line);
  Debug::Log(lua_tostring(L, -1));
  return 0;
}

// Start passes this to the prelude as its one argument. A missing or nil message is logged as an
// empty text.
int HostError(lua_State* L) {
  Debug::LogError(luaL_optstring(L, 1, ""));
  return 0;
}

}  // namespace

// package.loaders entry: modules come from the shell's loader.
int LuaState::LoaderSearcher(lua_State* L) {
  size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  bool failed = false;
  {  // every C++ object is gone before an error is raised
    const LuaLoader* loader = LuaLoader::Instance();
    std::optional<std::string> bytes = loader ? loader->ReadFile(std::string_view(name, len)) : std::nullopt;
    if (!bytes) {
      // Returning a string instead of raising tells require to go on to the next searcher; it
      // shows the collected strings if none succeeds.
      lua_pushfstring(L, "\n\tno script asset '%s'", name);
      return 1;
    }
    // The upvalue is the LuaState that the constructor stored with this closure. Running the
    // module may replace global functions, and a cached reference would go on calling the old one.
    static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)))->m_functions.Clear(L);
    // The leading @ marks the name as a file name for Lua, so messages read like "name:12: ...".
    const std::string chunk = "@" + std::string(name, len);
    failed = luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk.c_str()) != 0;
  }
  // luaL_loadbuffer leaves one value on top in either case: the compiled chunk to return, or the
  // message to raise.
  return failed ? lua_error(L) : 1;
}

namespace {

// Compiles the embedded modules into package.preload without running them; require runs one when a
// script first asks for it. A file that does not compile is logged and skipped, and the rest still
// go in.
void PreloadEmbedded(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  for (const auto& file : EmbeddedLuaFiles()) {
    // The prelude is no module: Start runs it once itself.
    if (file.name == "prelude") continue;
    const std::string chunk = "=" + std::string(file.name);
    if (luaL_loadbuffer(L, file.text.data(), file.text.size(), chunk.c_str()) != 0) {
      Debug::LogError(lua_tostring(L, -1));
      lua_pop(L, 1);
      continue;
    }
    lua_setfield(L, -2, std::string(file.name).c_str());
  }
  lua_pop(L, 2);
}

// Calls the opener with the module name, as require would, and stores its result in the registry
// table that is also package.loaded. A later require then finds it without searching. The call is
// protected, so a failing opener is logged and the others still open.
void OpenModule(lua_State* L, lua_CFunction opener, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    const char* error = lua_tostring(L, -1);
    Debug::LogError(std::string("cannot open native module ") + name + ": " + (error ? error : "?"));
    lua_pop(L, 2);
    return;
  }
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

LuaState::LuaState(const LuaLoader& loader) : m_loader(loader) {
  m_L = luaL_newstate();
  if (!m_L) throw ScriptError("cannot create the script runtime: out of memory");
  luaL_openlibs(m_L);
  LuaBind::Open(m_L);
  // Callbacks that network threads raise reach the scripts through the frame thread.
  if (kiln::Engine* engine = kiln::Engine::Current()) LuaBind::Token(m_L)->frameQueue = engine->postQueue();
  LuaBind::SetErrorHandler(m_L, [](const std::string& error) { Debug::LogError(error); });
  LuaBind::PushMessageHandler(m_L);
  // Keeping the handler in the registry lets protected calls push the same function instead of
  // building one each time.
  m_traceback = luaL_ref(m_L, LUA_REGISTRYINDEX);
  lua_register(m_L, "print", Print);

  // Modules come from the shell's loader and the embedded files; nothing is read from the working
  // directory, and no native library is loaded from disk.
  lua_getglobal(m_L, "package");
  lua_pushliteral(m_L, "");
  lua_setfield(m_L, -2, "path");
  lua_pushliteral(m_L, "");
  lua_setfield(m_L, -2, "cpath");
  lua_pushnil(m_L);
  lua_setfield(m_L, -2, "loadlib");
  // Searchers: preloaded modules, the shell's loader, then package.path (empty unless scripts add to it).
  // The C searchers go: they would load native libraries from package.cpath.
  lua_getfield(m_L, -1, "loaders");
  lua_createtable(m_L, 3, 0);
  // In Lua 5.1 the standard list is preload, package.path, then two C searchers. Entry 1 stays,
  // the host's loader takes place 2, and the old entry 2 moves to place 3.
  lua_rawgeti(m_L, -2, 1);
  lua_rawseti(m_L, -2, 1);
  // The closure holds the bare address of this object, so the LuaState must stay where it is for
  // as long as the Lua state lives.
  lua_pushlightuserdata(m_L, this);
  lua_pushcclosure(m_L, LoaderSearcher, 1);
  lua_rawseti(m_L, -2, 2);
  lua_rawgeti(m_L, -2, 2);
  lua_rawseti(m_L, -2, 3);
  lua_setfield(m_L, -3, "loaders");
  lua_pop(m_L, 2);
  PreloadEmbedded(m_L);
}

// The pump functions refer to the Lua state. As members they would be destroyed after this body,
// when the state is already closed, so they are emptied first.
LuaState::~LuaState() {
  m_pumpUpdate = {};
  m_pumpLate = {};
  m_pumpFixed = {};
  if (m_L) lua_close(m_L);
}

void LuaState::OpenNativeModules() {
  OpenModule(m_L, luaopen_lpeg, "lpeg");
  OpenModule(m_L, luaopen_bit, "bit");
  OpenModule(m_L, luaopen_socket_core, "socket.core");
  OpenModule(m_L, luaopen_cjson, "cjson");
  OpenModule(m_L, luaopen_cjson_safe, "cjson.safe");
  // Empties the whole stack, so this must not be called while a script call is running or a caller
  // has values there.
  lua_settop(m_L, 0);
}

void LuaState::Start() {
  // A repeated start does nothing. The flag is set at the very end, so a start that threw in the
  // prelude can be tried again.
  if (m_started) return;
  for (const auto& file : EmbeddedLuaFiles()) {
    if (file.name != "prelude") continue;
    if (luaL_loadbuffer(m_L, file.text.data(), file.text.size(), "=prelude") != 0) {
      std::string error = lua_tostring(m_L, -1);
      lua_pop(m_L, 1);
      throw ErrorOf(error);
    }
    lua_pushcfunction(m_L, HostError);
    // The height before the chunk and its argument were pushed. From an empty stack, top is 0 and
    // the handler is inserted at 1, which moves the chunk to 2 and HostError to 3.
    const int top = lua_gettop(m_L) - 2;
    PushTraceback();
    lua_insert(m_L, top + 1);
    if (lua_pcall(m_L, 1, 1, top + 1) != 0) {
      const std::string error = LuaBind::ErrorText(m_L);
      lua_settop(m_L, top);
      throw ErrorOf(error);
    }
    // The prelude returns a table with the three pump functions. Each fetched field stays on the
    // stack, so the table's index goes from -1 to -2 to -3.
    lua_getfield(m_L, -1, "update");
    m_pumpUpdate = LuaBind::Function::FromStack(m_L, -1);
    lua_getfield(m_L, -2, "late");
    m_pumpLate = LuaBind::Function::FromStack(m_L, -1);
    lua_getfield(m_L, -3, "fixed");
    m_pumpFixed = LuaBind::Function::FromStack(m_L, -1);
    lua_settop(m_L, top);
  }
  m_started = true;
}

std::vector<LuaBind::Value> LuaState::DoFile(std::string_view name) {
  std::optional<std::string> bytes = m_loader.ReadFile(name);
  if (!bytes) throw ScriptError("cannot open " + std::string(name));
  // Done after the read, so a missing module leaves the cache as it was.
  m_functions.Clear(m_L);
  const std::string chunk = "@" + std::string(name);
  // Here base is the slot of the traceback handler, and base - 1 the height to restore on the way
  // out. Finish and Fail rely on the same layout.
  const int base = lua_gettop(m_L) + 1;
  PushTraceback();
  if (luaL_loadbuffer(m_L, bytes->data(), bytes->size(), chunk.c_str()) != 0) {
    std::string error = lua_tostring(m_L, -1);
    lua_settop(m_L, base - 1);
    throw ScriptError(error);
  }
  return Finish(base, 0);
}


// Takes the error text before cutting the stack, because the error value lies in the part that is
// dropped.
void LuaState::Fail(int base) {
  const std::string error = LuaBind::ErrorText(m_L);
  lua_settop(m_L, base - 1);
  throw ErrorOf(error);
}

// Expects the handler at base with the function and its nargs arguments above it. The call
// replaces the latter with the results: with base 1 and two results, they sit at 2 and 3, top is 3
// and two values are read.
std::vector<LuaBind::Value> LuaState::Finish(int base, int nargs) {
  if (lua_pcall(m_L, nargs, LUA_MULTRET, base) != 0) Fail(base);
  std::vector<LuaBind::Value> values;
  const int top = lua_gettop(m_L);
  if (top > base) {
    values.reserve(top - base);
    for (int i = base + 1; i <= top; ++i) values.push_back(LuaBind::Value::FromStack(m_L, i));
  }
  lua_settop(m_L, base - 1);
  return values;
}

// Walks the path from the globals, keeping just the current value on the stack: "A.B" looks up A,
// then B inside it. On success the function is left on top for the caller; on a miss nothing is
// left. Misses are not cached, so a function defined later is found.
bool LuaState::ResolveFunction(std::string_view path, bool logMiss) {
  lua_pushvalue(m_L, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) dot = path.size();
    // A step that is neither table nor userdata ends the walk as a miss; indexing a nil here would
    // raise an error instead.
    if (!lua_istable(m_L, -1) && !lua_isuserdata(m_L, -1)) {
      lua_pop(m_L, 1);
      lua_pushnil(m_L);
      break;
    }
    lua_pushlstring(m_L, path.data() + start, dot - start);
    lua_gettable(m_L, -2);  // through __index, so class tables resolve too
    lua_remove(m_L, -2);
    if (dot == path.size()) break;
    start = dot + 1;
  }
  if (lua_isfunction(m_L, -1)) {
    // luaL_ref pops what it stores, so it gets a copy and the original stays for the caller.
    lua_pushvalue(m_L, -1);
    m_functions.Add(path, luaL_ref(m_L, LUA_REGISTRYINDEX));
    return true;
  }
  lua_pop(m_L, 1);
  if (logMiss) Debug::LogWarning("script function " + std::string(path) + " not found");
  return false;
}

std::optional<std::vector<LuaBind::Value>> LuaState::CallWithValues(std::string_view path,
                                                                    const std::vector<LuaBind::Value>& args) {
  const int base = lua_gettop(m_L) + 1;
  PushTraceback();
  if (!PushFunction(path, true)) {
    lua_settop(m_L, base - 1);
    return std::nullopt;
  }
  for (const auto& arg : args) arg.Push(m_L);
  return Finish(base, static_cast<int>(args.size()));
}

void LuaState::Collect() { lua_gc(m_L, LUA_GCCOLLECT, 0); }

std::string LuaState::searchPath() const {
  lua_getglobal(m_L, "package");
  lua_getfield(m_L, -1, "path");
  // Copied into a C++ string before the pop, since Lua may free its own string once nothing refers
  // to it.
  std::string path = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "";
  lua_pop(m_L, 2);
  return path;
}

namespace {
void SetSearchPath(lua_State* L, const std::string& path) {
  lua_getglobal(L, "package");
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}
// Lua puts the module name in place of the question mark, and the semicolon ends the entry: "x"
// gives "x/?.lua;".
std::string PatternOf(const std::string& directory) { return directory + "/?.lua;"; }
}  // namespace

void LuaState::AddSearchPath(const std::string& directory) {
  const std::string pattern = PatternOf(directory);
  const std::string path = searchPath();
  // A new directory goes in front and is searched before the older ones; one already listed keeps
  // its place.
  if (path.find(pattern) == std::string::npos) SetSearchPath(m_L, pattern + path);
}

void LuaState::RemoveSearchPath(const std::string& directory) {
  std::string path = searchPath();
  const std::string pattern = PatternOf(directory);
  // The pattern includes its semicolon, so removing it leaves the neighbouring entries properly
  // separated.
  if (const size_t at = path.find(pattern); at != std::string::npos) path.erase(at, pattern.size());
  SetSearchPath(m_L, path);
}

// A script error ends here in the log and is not thrown into the engine's frame. The other two
// pumps behave alike.
void LuaState::PumpUpdate(double deltaTime, double unscaledDeltaTime) {
  if (!m_pumpUpdate) return;
  if (auto r = m_pumpUpdate.Call(deltaTime, unscaledDeltaTime); !r) Debug::LogError(r.error());
}

void LuaState::PumpLateUpdate() {
  if (!m_pumpLate) return;
  if (auto r = m_pumpLate.Call(); !r) Debug::LogError(r.error());
}

void LuaState::PumpFixedUpdate(double fixedDeltaTime) {
  if (!m_pumpFixed) return;
  if (auto r = m_pumpFixed.Call(fixedDeltaTime); !r) Debug::LogError(r.error());
}

void LuaState::LogFailure(const LuaBind::CallResult& result, const kiln::Object* context) {
  if (!result) Debug::LogException(ErrorOf(result.error()), context);
}

// Splits a Lua error at its traceback: "m:1: boom" followed by the trace becomes that message,
// with the trace as the second argument. Text without a trace is kept whole.
ScriptError LuaState::ErrorOf(const std::string& text) {
  const size_t at = text.find("\nstack traceback:");
  if (at == std::string::npos) return ScriptError(text);
  return ScriptError(text.substr(0, at), text.substr(at));
}

}  // namespace Corvid
