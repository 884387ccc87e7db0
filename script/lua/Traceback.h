#pragma once
#include <string>
#include <string_view>

#include <lua.hpp>

#include "script/lua/CallResult.h"

namespace LuaBind {

// Message handler for lua_pcall: appends the stack traceback to the error message.
int Traceback(lua_State* L);

// Pushes the handler the library's own protected calls use. It adds the traceback like Traceback, but
// after a stack overflow, where a C handler has no room and Lua reports only "error in error handling",
// it has kept the message with the place of the overflow for ErrorText.
void PushMessageHandler(lua_State* L);
// The text of the error object on top of the stack after a protected call with that handler failed.
std::string ErrorText(lua_State* L);

// Calls the function below the nargs arguments on top of L with the traceback handler; pops the
// function and arguments and returns all results or the error.
CallResult ProtectedCall(lua_State* L, int nargs);

// Loads and runs a chunk; a syntax error or a runtime error comes back in the result.
CallResult DoBuffer(lua_State* L, const char* data, size_t size, const char* chunkName);
CallResult DoString(lua_State* L, std::string_view code, const char* chunkName = "=(string)");

}  // namespace LuaBind
