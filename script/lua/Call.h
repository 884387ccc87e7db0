#pragma once
#include <string>
#include <string_view>
#include <utility>

#include <lua.hpp>

#include "script/lua/CallResult.h"
#include "script/lua/Function.h"
#include "script/lua/Ref.h"

namespace LuaBind {

// Looks up a dotted path ("HallManager.OnInitOK") from the globals, part by part with the
// ordinary indexing (so class tables and __index work), in protected mode. A missing part gives a
// nil Ref; `error` (optional) receives the text of an error raised during the walk.
[[nodiscard]] Ref Lookup(lua_State* L, std::string_view path, std::string* error = nullptr);

// The function at path, or an empty handle. Callers that call often keep the handle.
[[nodiscard]] Function Resolve(lua_State* L, std::string_view path, std::string* error = nullptr);

template <class... A>
[[nodiscard]] CallResult Call(lua_State* L, std::string_view path, A&&... args) {
  std::string error;
  Function fn = Resolve(L, path, &error);
  if (!fn) return CallResult::Failure(error.empty() ? "function '" + std::string(path) + "' not found" : error);
  return fn.Call(std::forward<A>(args)...);
}

}  // namespace LuaBind
