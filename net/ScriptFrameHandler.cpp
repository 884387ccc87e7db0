#include "net/ScriptFrameHandler.h"

#include <memory>
#include <string_view>

#include "net/ByteBuffer.h"
#include "util/Util.h"

namespace Corvid {

FrameHandler ScriptFrameHandler(const std::string& module) {
  return [module](uint16_t wMainCmdID, uint16_t wSubCmdID, bool noBody, std::span<const uint8_t> body) {
    auto buffer = noBody ? std::make_shared<ByteBuffer>()
                         : std::make_shared<ByteBuffer>(
                               std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    Util::CallLuaMethod(module, "HandleData", wMainCmdID, wSubCmdID, noBody, buffer);
  };
}

}  // namespace Corvid
