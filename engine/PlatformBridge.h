#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiln {

// One argument of a static platform call: a text or a 32-bit integer.
using BridgeArg = std::variant<std::string, int32_t>;

// The phone platform's class interop: static calls on a class of the platform, named by its full name.
// Answers come back, if at all, as platform messages (Engine::SendPlatformMessage). Frame thread only.
class PlatformBridge {
 public:
  virtual ~PlatformBridge() = default;
  // Binds the class for the calls that follow; false when the platform has no such class.
  virtual bool Bind(std::string_view className) = 0;
  // A static call on the bound class; its result, if any, is not used.
  virtual void CallStatic(std::string_view method, const std::vector<BridgeArg>& args) = 0;
};

}  // namespace kiln
