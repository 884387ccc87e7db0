#pragma once
#include <atomic>
#include <functional>

namespace Corvid {

// The shell keeps some state for the whole process (class-wide settings, caches, instances). What an
// engine left there must not reach the next engine of the same process, so each such static registers a
// reset here, next to its definition, and the engine's shutdown runs them all.
class ProcessState {
 public:
  using Reset = std::function<void()>;

  // Adds a reset run at the end of every engine's shutdown, after its scenes and components are gone.
  // Returns true so that a namespace-scope constant can make the registration.
  static bool OnEngineShutdown(Reset reset);

  // Puts back, at every engine shutdown, the values the variables have now (their initial values, when the
  // registration follows their definitions).
  template <class... T>
  static bool RestoreOnEngineShutdown(T&... variables) {
    (OnEngineShutdown(RestoreOf(variables)), ...);
    return true;
  }

  // Runs every reset, the latest registered first; a reset that throws does not stop the others.
  static void ResetAll();

 private:
  template <class T>
  static Reset RestoreOf(T& variable) {
    return [&variable, initial = T(variable)] { variable = initial; };
  }
  template <class T>
  static Reset RestoreOf(std::atomic<T>& variable) {
    return [&variable, initial = variable.load()] { variable = initial; };
  }
};

}  // namespace Corvid
