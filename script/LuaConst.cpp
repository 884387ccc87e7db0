#include "script/LuaConst.h"

#include "base/ProcessState.h"

namespace Corvid {

bool LuaConst::openLuaSocket = true;
bool LuaConst::useLog = true;

namespace {
// Start-up and the game configuration set these for each engine.
[[maybe_unused]] const bool g_restored =
    ProcessState::RestoreOnEngineShutdown(LuaConst::openLuaSocket, LuaConst::useLog);
}  // namespace

}  // namespace Corvid
