#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/PostQueue.h"

struct lua_State;

namespace LuaBind {

struct ClassInfo;

// Data kept per Lua state and shared with every handle into it; `alive` turns false when the state
// closes, so a handle that outlives its state does nothing instead of touching freed memory.
struct StateData {
  StateData();
  ~StateData();
  lua_State* main = nullptr;
  std::atomic<bool> alive{true};
  // The state's own thread. Handles used on another thread hand their work to `frameQueue`, when the
  // host gave one, instead of touching the state.
  std::thread::id thread = std::this_thread::get_id();
  std::shared_ptr<kiln::PostQueue> frameQueue;
  bool OnOtherThread() const { return frameQueue && std::this_thread::get_id() != thread; }
  std::vector<std::unique_ptr<ClassInfo>> classes;
  // Bound classes by their C++ type, so an engine object is pushed as its most derived bound class.
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::function<void(const std::string&)> errorHandler;
};
using StateToken = std::shared_ptr<StateData>;

// Returns the token of L's state, creating it on first use. The first call must be on the main
// state (Open does it), because coroutines cannot name their main state through the API.
StateToken Token(lua_State* L);

// Prepares a state for the binding layer: token, object cache and the global `isnull`.
void Open(lua_State* L);

// Errors of callbacks that have no caller to return them to (events, std::function callbacks).
void SetErrorHandler(lua_State* L, std::function<void(const std::string&)> handler);
void ReportError(lua_State* L, const std::string& message);

}  // namespace LuaBind
