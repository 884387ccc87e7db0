#pragma once
#include <lua.hpp>

namespace LuaBind {

// Owns a main state with the standard libraries and the binding layer opened.
class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* get() const { return m_L; }
  operator lua_State*() const { return m_L; }  // NOLINT: used where the C API wants the state

  // Closes the state early; handles into it turn invalid.
  void Close();

 private:
  lua_State* m_L;
};

}  // namespace LuaBind
