#pragma once
#include <string>
#include <string_view>

#include <lua.hpp>

#include "script/lua/CallResult.h"

namespace LuaBind {

// Message handler for lua_pcall: appends the stack traceback to the error message.
int Traceback(lua_State* L);

// Calls the function below the nargs arguments on top of L with the traceback handler; pops the
// function and arguments and returns all results or the error.
CallResult ProtectedCall(lua_State* L, int nargs);

// Loads and runs a chunk; a syntax error or a runtime error comes back in the result.
CallResult DoBuffer(lua_State* L, const char* data, size_t size, const char* chunkName);
CallResult DoString(lua_State* L, std::string_view code, const char* chunkName = "=(string)");

}  // namespace LuaBind
