/*
 * Ties the script runtime to the life of an engine component. Awake builds the loader, the Lua
 * state and the coroutine runner; InitStart then reads the path list, runs the module and function
 * Main, and adds the looper that pumps the state. Close undoes this, and the calls that need the
 * runtime test for it, since the manager can outlive it.
 */
#include "script/LuaManager.h"

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/JsonReader.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "script/LuaConst.h"
#include "script/LuaLoader.h"
#include "script/LuaLooper.h"
#include "script/ScriptClasses.h"
#include "script/ScriptCoroutines.h"
#include "script/TextAssetSource.h"

extern "C" int luaopen_socket_core(lua_State* L);

namespace Corvid {

namespace {
// The instance found in the running engine; the handle reads as empty once it is destroyed with it.
kiln::Handle<LuaManager> g_instance;
}  // namespace

namespace {
// The script path list: a JSON array of strings; anything else leaves the list empty.
std::vector<std::string> LoadScriptPathList() {
  std::vector<std::string> paths;
  std::optional<std::string> text = TextAssetSource::Current().LoadText(LuaConst::luaPathStr);
  if (!text) return paths;
  JsonReader reader;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (!reader.Parse(parser, *text, root) || !reader.Strings(root, "the list", paths))
    Debug::LogError(std::string("script path list ") + LuaConst::luaPathStr + " is not a JSON array of strings");
  return paths;
}
}  // namespace

// Defined here and not in the header, because the unique_ptr members need the complete types that
// the header only declares.
LuaManager::LuaManager() = default;

LuaManager::~LuaManager() { Close(); }

LuaManager* LuaManager::Instance() {
  if (!g_instance) g_instance = kiln::Engine::Current()->FindComponent<LuaManager>();
  return g_instance.get();
}

LuaManager* LuaManager::Registered() { return Facade::GetManager<LuaManager>(ManagerName::Lua); }

// The order matters: the state keeps a reference to the loader, and the coroutines work on the
// state, so each must exist before the next.
void LuaManager::Awake() {
  loader = std::make_unique<LuaLoader>();
  lua = std::make_unique<LuaState>(*loader);
  lua->OpenNativeModules();
  ScriptClasses::BindAll(lua->L());
  coroutines = std::make_unique<ScriptCoroutines>(lua->L(), *this);
}

bool LuaManager::InitStart() {
  m_startError.clear();
  if (!lua) {
    m_startError = "the script runtime is closed";
    return false;
  }
  loader->bundleSearchPaths = LoadScriptPathList();
  try {
    lua->Start();
    lua->DoFile("Main");
  } catch (const ScriptError& e) {
    Debug::LogException(e, node());
    m_startError = e.what();
    return false;
  }
  // This lookup tells a missing function apart from a failing one. It leaves the function on the
  // Lua stack, hence the pop below.
  if (!lua->PushFunction("Main", true)) {
    m_startError = "the entry function Main is missing; the scripts do not start";
    Debug::LogError(m_startError);
    return false;
  }
  lua_pop(lua->L(), 1);
  try {
    (void)lua->Call("Main");
  } catch (const ScriptError& e) {
    Debug::LogException(e, node());
    m_startError = e.what();
    return false;
  }
  if (!loop) {  // a second start must not pump the scripts twice a frame
    auto* looper = node()->AddComponent<LuaLooper>();
    looper->Bind(lua.get());
    loop = looper;
  }
  return true;
}

std::vector<LuaBind::Value> LuaManager::DoFile(std::string_view name) {
  if (!lua) throw ScriptError("the script runtime is closed");
  return lua->DoFile(name);
}

LuaBind::Ref LuaManager::DoFileLT(std::string_view name) {
  std::vector<LuaBind::Value> results = DoFile(name);
  if (results.empty() || !results[0].isRef()) return {};
  // The results vector dies on return, so the caller gets a reference of its own.
  return results[0].ref().Copy();
}

std::optional<std::vector<LuaBind::Value>> LuaManager::CallFunction(std::string_view name,
                                                                    const std::vector<LuaBind::Value>& args) {
  // A closed runtime and a missing function look the same to the caller: no value. An empty vector
  // means the function ran and returned nothing.
  if (!lua) return std::nullopt;
  return lua->CallWithValues(name, args);
}

void LuaManager::LuaGC() {
  if (lua) lua->Collect();
}

// Tears down in reverse order of dependence: coroutines while their state still exists, the state
// before the loader it refers to. The tests and resets make a second call harmless, as when the
// destructor follows an explicit Close.
void LuaManager::Close() {
  if (coroutines) coroutines->StopAll();
  coroutines.reset();
  if (LuaLooper* pump = loop.get()) {
    pump->Bind(nullptr);  // it may still run this frame; the runtime goes now
    kiln::Destroy(pump);
  }
  loop.reset();
  lua.reset();
  loader.reset();
}

void LuaManager::CloseAtEndOfFrame() {
  // The handle, unlike a plain this, reads as empty if the manager is destroyed before the frame
  // ends.
  kiln::Engine::Current()->CallAtEndOfFrame([self = kiln::Handle<LuaManager>(this)] {
    if (self) self->Close();
  });
}

void LuaManager::AddLuaSearchPath(const std::string& p) {
  if (lua) lua->AddSearchPath(AppConst::DataPath() + "/Lua/" + p);
}

void LuaManager::RemoveLuaSearchPath(const std::string& p) {
  if (lua) lua->RemoveSearchPath(AppConst::DataPath() + "/Lua/" + p);
}

void LuaManager::StopAllCoroutineByLua() {
  if (coroutines) coroutines->StopAll();
}

void LuaManager::OpenLuaSocket() {
  LuaConst::openLuaSocket = true;
  if (!lua) return;
  lua_State* L = lua->L();
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  // Stores the opener without running it. require consults package.preload just for modules that
  // are not yet in package.loaded.
  lua_pushcfunction(L, luaopen_socket_core);
  lua_setfield(L, -2, "socket.core");
  lua_pop(L, 2);
}

}  // namespace Corvid
