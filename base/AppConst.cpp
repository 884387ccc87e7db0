/*
 * Defines the mutable process-wide settings with their starting values and derives server
 * addresses and folders from them. The fields are registered with ProcessState, so one engine's
 * changes do not carry into the next. Derived texts are built anew on each call and therefore
 * follow the current fields and the current engine.
 */
#include "base/AppConst.h"

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "base/Text.h"
#include "engine/Application.h"
#include "engine/Engine.h"

namespace Corvid {

// A new mutable field must also join the restore list below. The definitions have to stay above
// that list, because statics in one file are initialised in order and the list needs finished
// values.
std::string AppConst::UpdateURL;
int AppConst::VersionCode = 1;
int AppConst::HallResVersionCode = 1;
Corvid::Language AppConst::Language = Corvid::Language::ChineseSimplified;
std::vector<std::string> AppConst::KeepAliveAsset = {"MainPanelBar",    "UIUserInfo", "CommonGoodsItem",
                                                     "CommonHeroItem",  "CommonItem", "CommonRewardItem",
                                                     "Item_CommonGoods"};
std::string AppConst::HTTP_URL;
std::string AppConst::RES_URL;
std::string AppConst::UserId;
std::string AppConst::EncryptKey;
bool AppConst::m_bEditorMode = false;
bool AppConst::IsNewVersionClearRes = true;
int AppConst::ScreenWidth = 0;
int AppConst::ScreenHeight = 0;
std::string AppConst::ZSocketAddress;
int AppConst::ZSocketPort = 0;
std::string AppConst::GSocketAddress;
int AppConst::GSocketPort = 0;
std::string AppConst::FSocketAddress;
int AppConst::FSocketPort = 0;
int AppConst::Platform = 1;
std::string AppConst::Channel = "PLATFORM_TEST";
// Starts as an empty table rather than a missing one, so GetTDAppId answers nullopt for an unknown
// channel.
std::optional<std::map<std::string, std::string>> AppConst::TDAppIds = std::map<std::string, std::string>{};
bool AppConst::IsTDEnable = false;
std::string AppConst::GameConfigXml;

namespace {
// Start-up, the configuration loader and the scripts fill these in; every engine starts from the same values.
[[maybe_unused]] const bool g_restored = ProcessState::RestoreOnEngineShutdown(
    AppConst::UpdateURL, AppConst::VersionCode, AppConst::HallResVersionCode, AppConst::Language,
    AppConst::KeepAliveAsset, AppConst::HTTP_URL, AppConst::RES_URL, AppConst::UserId, AppConst::EncryptKey,
    AppConst::m_bEditorMode, AppConst::IsNewVersionClearRes, AppConst::ScreenWidth, AppConst::ScreenHeight,
    AppConst::ZSocketAddress, AppConst::ZSocketPort, AppConst::GSocketAddress, AppConst::GSocketPort,
    AppConst::FSocketAddress, AppConst::FSocketPort, AppConst::Platform, AppConst::Channel, AppConst::TDAppIds,
    AppConst::IsTDEnable, AppConst::GameConfigXml);
}  // namespace

// Only the server part is lower-cased: with UpdateURL "U" the result is
// "U/Android/server_out/ih_servers_Quillbrook.json".
std::string AppConst::ServerListUrl() { return WebUrl() + AsciiLower(ServerStr()) + "/ih_servers_Quillbrook.json"; }

std::string AppConst::ServerConfigUrl() { return WebUrl() + AsciiLower(ServerStr()) + "/gameconfig.xml"; }

std::string AppConst::FrameworkRoot() {
  kiln::Engine* engine = kiln::Engine::Current();
  return (engine ? engine->application().dataPath() : std::string()) + "/Corvid";
}

// A persistent path of "/data" gives "/data/corvid/"; with no engine running the root is empty and
// the result is "/corvid/".
std::string AppConst::DataPath() {
  kiln::Engine* engine = kiln::Engine::Current();
  const std::string root = engine ? engine->application().persistentDataPath() : std::string();
  return root + "/" + AsciiLower(AppName) + "/";
}

// Until this runs, Platform holds its initial 1, which equals PLATFORM_OS_WINDOWS.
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
