#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "base/Debug.h"

namespace Strata {

// The package's log front: numbered placeholders ("{0}") filled from the arguments, then the shell's log.
class Logger {
 public:
  static std::atomic<bool> Loggable;

  template <class... A>
  static void E(std::string_view format, const A&... args) {
    Debug::LogError(Debug::Format(format, {Debug::TextOf(args)...}));
  }
  template <class... A>
  static void W(std::string_view format, const A&... args) {
    Debug::LogWarning(Debug::Format(format, {Debug::TextOf(args)...}));
  }
  // Nothing while Loggable is off.
  template <class... A>
  static void I(std::string_view format, const A&... args) {
    if (Loggable) Debug::Log(Debug::Format(format, {Debug::TextOf(args)...}));
  }
};

}  // namespace Strata
