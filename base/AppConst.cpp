#include "base/AppConst.h"

#include "base/Debug.h"
#include "base/Text.h"
#include "engine/Application.h"
#include "engine/Engine.h"

namespace Corvid {

std::string AppConst::ServerListUrl() { return WebUrl() + AsciiLower(ServerStr()) + "/ih_servers_Quillbrook.json"; }

std::string AppConst::ServerConfigUrl() { return WebUrl() + AsciiLower(ServerStr()) + "/gameconfig.xml"; }

std::string AppConst::FrameworkRoot() {
  kiln::Engine* engine = kiln::Engine::Current();
  return (engine ? engine->application().dataPath() : std::string()) + "/Corvid";
}

std::string AppConst::DataPath() {
  kiln::Engine* engine = kiln::Engine::Current();
  const std::string root = engine ? engine->application().persistentDataPath() : std::string();
  return root + "/" + AsciiLower(AppName) + "/";
}

void AppConst::initPlatform() {
  Platform = PLATFORM_OS_ANDROID;
  Debug::LogWarning("运行在安卓平台");
}

std::optional<std::string> AppConst::GetTDAppId(const std::string& channel) {
  if (!TDAppIds) return std::string();
  auto it = TDAppIds->find(channel);
  if (it == TDAppIds->end()) return std::nullopt;
  return it->second;
}

}  // namespace Corvid
