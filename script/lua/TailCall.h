#pragma once
#include "script/lua/Function.h"
#include "script/lua/Value.h"
#include "script/lua/Varargs.h"

namespace LuaBind {

// Returned by a bound function to call a script function once the C++ part has finished: the script
// gets all of its results, and its errors reach the script as they are, with the traceback from where
// they were raised. No function: no results.
struct TailCall {
  Function function;
  Varargs<Value> args;
};

}  // namespace LuaBind
