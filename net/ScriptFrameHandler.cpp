#include "net/ScriptFrameHandler.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "app/AppFacade.h"
#include "app/ManagerName.h"
#include "net/ByteBuffer.h"
#include "script/LuaManager.h"
#include "script/LuaState.h"

namespace Corvid {

namespace {

// Bodies handed to the scripts since the collector was last driven by them.
constexpr size_t kCollectorStepBytes = 64 * 1024;

// A frame's body as HandleData receives it.
struct ReceivedBody {
  std::span<const uint8_t> bytes;
  bool missing;
};

}  // namespace

}  // namespace Corvid

// A body becomes a read-mode buffer that its userdata holds together with a copy of the bytes: no
// allocation beside the userdata and no finalizer, and the collector sees the body's real size. A handler
// that keeps the buffer keeps its bytes. A missing body is an empty write-mode buffer, which scripts may
// fill, so it owns its memory as any buffer that scripts make.
template <>
struct LuaBind::Stack<Corvid::ReceivedBody> {
  static void push(lua_State* L, const Corvid::ReceivedBody& body) {
    if (body.missing) {
      Stack<std::shared_ptr<Corvid::ByteBuffer>>::push(L, std::make_shared<Corvid::ByteBuffer>());
      return;
    }
    const size_t n = body.bytes.size();
    PushHeld<Corvid::ByteBuffer>(L, n, [&](void* storage, char* copy) {
      if (n) std::memcpy(copy, body.bytes.data(), n);
      return new (storage) Corvid::ByteBuffer(Corvid::ByteBuffer::View(std::string_view(copy, n)));
    });
  }
};

namespace Corvid {

FrameHandler ScriptFrameHandler(const std::string& module) {
  return [path = module + ".HandleData", untold = size_t{0}](uint16_t wMainCmdID, uint16_t wSubCmdID, bool noBody,
                                                             std::span<const uint8_t> body) mutable {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua) return;
    lua->CallFunction(path, wMainCmdID, wSubCmdID, noBody, ReceivedBody{body, noBody});
    // Left to its own pace, the collector lets garbage grow to twice the live heap before a cycle ends:
    // while a server floods, bodies are nearly all of it, so they drive the collector a step further.
    untold += body.size();
    if (untold < kCollectorStepBytes || !lua->state()) return;
    lua_gc(lua->state()->L(), LUA_GCSTEP, static_cast<int>(untold / 1024));
    untold = 0;
  };
}

}  // namespace Corvid
