/*
 * Makes the log manager reachable from Lua: its singleton base is bound along with the class that
 * derives from it, and scripts get the upload calls and the static settings, while the stream and
 * listener methods stay on the C++ side.
 */
#include "script/lua/LuaBind.h"
#include "services/LogManager.h"

namespace Corvid {

void BindLogManagerClass(lua_State* L) {
  using M = LogManager;
  LuaBind::BindSingleton<Singleton<M>, kiln::Behaviour>(L, "Singleton<LogManager>");
  LuaBind::Class<M>(L, "LogManager")
      .Base<Singleton<M>>()
      .Method("Initlize", &M::Initlize)
      .Method("UploadCurLog", &M::UploadCurLog)
      .Method("UploadAllLog", &M::UploadAllLog)
      .Method("UploadDayLog", &M::UploadDayLog)
      .Method("UploadLog", &M::UploadLog)
      .StaticProperty("LOG_URL", &M::LOG_URL)
      .StaticProperty("IsOpenUploadLog", &M::IsOpenUploadLog)
      .StaticProperty("IsOpenWriteLog", &M::IsOpenWriteLog);
}

}  // namespace Corvid
