#include "net/ScriptFrameHandler.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "base/Facade.h"
#include "net/ByteBuffer.h"
#include "script/LuaManager.h"
#include "script/LuaState.h"
#include "script/lua/StateToken.h"

namespace Corvid {

namespace {

// Bodies handed to the scripts since the collector was last driven by them.
constexpr size_t kCollectorStepBytes = 64 * 1024;

// The script manager as GetManager finds it by name: looked up again only when the registry has changed,
// so that a flood of frames pays no map search and cast per frame.
class ScriptManagerRef {
 public:
  LuaManager* Get() {
    if (m_version != Facade::ManagersVersion() || !m_found) {
      m_version = Facade::ManagersVersion();
      m_manager = LuaManager::Registered();
      m_found = m_manager;
    }
    return m_found ? m_manager : nullptr;  // null once the manager is torn down
  }

 private:
  uint64_t m_version = 0;
  LuaManager* m_manager = nullptr;
  kiln::Handle<kiln::Object> m_found;
};

// The bound class of the bodies, kept per script state: a lookup in the state's registry per frame is a
// good part of what a small frame costs.
class BodyClass {
 public:
  LuaBind::ClassInfo& Of(lua_State* L) {
    if (!m_token || !m_token->alive.load(std::memory_order_relaxed) || m_token->main != L) {
      m_token = LuaBind::Token(L);
      m_class = &LuaBind::ClassOf<ByteBuffer>(L);
    }
    return *m_class;
  }

 private:
  LuaBind::StateToken m_token;  // keeps the class alive while it is kept here
  LuaBind::ClassInfo* m_class = nullptr;
};

// A frame's body as HandleData receives it.
struct ReceivedBody {
  std::span<const uint8_t> bytes;
  bool missing;
  BodyClass& bodyClass;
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
    PushHeld<Corvid::ByteBuffer>(L, body.bodyClass.Of(L), n, [&](void* storage, char* copy) {
      if (n) std::memcpy(copy, body.bytes.data(), n);
      return new (storage) Corvid::ByteBuffer(Corvid::ByteBuffer::View(std::string_view(copy, n)));
    });
  }
};

namespace Corvid {

FrameHandler ScriptFrameHandler(const std::string& module) {
  return [path = module + ".HandleData", manager = ScriptManagerRef{}, bodyClass = BodyClass{},
          untold = size_t{0}](uint16_t wMainCmdID, uint16_t wSubCmdID, bool noBody,
                              std::span<const uint8_t> body) mutable {
    LuaManager* lua = manager.Get();
    if (!lua) return;
    lua->CallFunction(path, wMainCmdID, wSubCmdID, noBody, ReceivedBody{body, noBody, bodyClass});
    // Left to its own pace, the collector lets garbage grow to twice the live heap before a cycle ends:
    // while a server floods, bodies are nearly all of it, so they drive the collector a step further.
    untold += body.size();
    if (untold < kCollectorStepBytes || !lua->state()) return;
    lua_gc(lua->state()->L(), LUA_GCSTEP, static_cast<int>(untold / 1024));
    untold = 0;
  };
}

}  // namespace Corvid
