#pragma once
#include <stdexcept>
#include <string>

namespace LuaBind {

// Thrown by host code to raise a script error with this message; bindings turn it into a Lua error.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by host code for one bad argument: scripts see the ordinary "bad argument #n to 'f' (why)",
// `arg` counting the bound function's own script arguments from 1 (a method's receiver is not one).
class ArgError : public Error {
 public:
  ArgError(int arg, const std::string& why) : Error(why), m_arg(arg) {}
  int arg() const { return m_arg; }

 private:
  int m_arg;
};

}  // namespace LuaBind
