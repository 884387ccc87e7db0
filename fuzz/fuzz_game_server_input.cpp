// The development game server reads rule files and client streams: any rule text must parse or give one
// error; any client stream must be cut into frames, or stop at a size that cannot be right.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/gameserver/GameServer.h"
#include "tools/gameserver/ServerFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto rules = Corvid::Tools::ParseGameRules(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!rules && error.empty()) __builtin_trap();

  std::span<const uint8_t> rest(data, size);
  while (!rest.empty()) {
    const Corvid::Tools::CutStep step = Corvid::Tools::CutClientFrame(rest);
    if (step.kind == Corvid::Tools::CutStep::Kind::NeedMore || step.kind == Corvid::Tools::CutStep::Kind::BadSize) break;
    if (step.consumed == 0 || step.consumed > rest.size()) __builtin_trap();
    if (step.kind == Corvid::Tools::CutStep::Kind::Frame && step.frame.size() < 13) __builtin_trap();
    rest = rest.subspan(step.consumed);
  }
  return 0;
}
