#include "net/ScriptFrameHandler.h"

#include <memory>
#include <string_view>

#include "app/AppFacade.h"
#include "app/ManagerName.h"
#include "net/ByteBuffer.h"
#include "script/LuaManager.h"
#include "script/LuaState.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// Bodies handed to the scripts since the collector was last told of them.
constexpr size_t kCollectorStepBytes = 64 * 1024;

}  // namespace

FrameHandler ScriptFrameHandler(const std::string& module) {
  return [module, untold = size_t{0}](uint16_t wMainCmdID, uint16_t wSubCmdID, bool noBody,
                                      std::span<const uint8_t> body) mutable {
    auto buffer = noBody ? std::make_shared<ByteBuffer>()
                         : std::make_shared<ByteBuffer>(
                               std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    Util::CallLuaMethod(module, "HandleData", wMainCmdID, wSubCmdID, noBody, buffer);
    // The collector sees a buffer as its small handle, not the body it owns: untold, it would let
    // thousands of bodies pile up between its cycles while a server floods.
    untold += body.size();
    if (untold < kCollectorStepBytes) return;
    if (auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua); lua && lua->state())
      lua_gc(lua->state()->L(), LUA_GCSTEP, static_cast<int>(untold / 1024));
    untold = 0;
  };
}

}  // namespace Corvid
