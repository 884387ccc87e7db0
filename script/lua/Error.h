#pragma once
#include <stdexcept>

namespace LuaBind {

// Thrown by host code to raise a script error with this message; bindings turn it into a Lua error.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace LuaBind
