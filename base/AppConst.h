#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Language.h"

namespace Corvid {

// The meaning of the values of AppConst::Platform.
enum KILN_PLATFORM : int32_t {
  PLATFORM_OS_WINDOWS = 1,
  PLATFORM_OS_ANDROID = 2,
  PLATFORM_OS_IPHONE = 3,
};

// Process-wide settings: constants, shared fields that start-up, the configuration loader and the scripts
// fill in, and update-server addresses derived from them. Fields are written on the frame thread.
class AppConst {
 public:
  static constexpr bool DebugMode = false;
  static constexpr bool UpdateMode = false;
  static constexpr bool LuaBundleMode = false;
  static constexpr bool ExampleMode = false;
  static constexpr bool LuaByteMode = true;
  static constexpr bool LuaDecryptMode = false;
  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 30;
  static constexpr const char* AppName = "Corvid";
  static constexpr const char* LuaTempDir = "Lua/";
  static constexpr const char* ExtName = ".kiln3d";
  static constexpr const char* AppPrefix = "Corvid_";
  static constexpr const char* AssetDir = "StreamingAssets";

  static inline std::string UpdateURL;
  static inline int VersionCode = 1;
  static inline int HallResVersionCode = 1;
  static inline Corvid::Language Language = Corvid::Language::ChineseSimplified;
  static inline std::vector<std::string> KeepAliveAsset = {"MainPanelBar",     "UIUserInfo", "CommonGoodsItem",
                                                           "CommonHeroItem",   "CommonItem", "CommonRewardItem",
                                                           "Item_CommonGoods"};
  static inline std::string HTTP_URL;
  static inline std::string RES_URL;
  static inline std::string UserId;
  static inline std::string EncryptKey;
  static inline bool m_bEditorMode = false;
  static inline bool IsNewVersionClearRes = true;
  static inline int ScreenWidth = 0;
  static inline int ScreenHeight = 0;
  static inline std::string ZSocketAddress;
  static inline int ZSocketPort = 0;
  static inline std::string GSocketAddress;
  static inline int GSocketPort = 0;
  static inline std::string FSocketAddress;
  static inline int FSocketPort = 0;
  static inline int Platform = 1;
  static inline std::string Channel = "PLATFORM_TEST";
  // Missing (nullopt) only when a script clears it.
  static inline std::optional<std::map<std::string, std::string>> TDAppIds = std::map<std::string, std::string>{};
  static inline bool IsTDEnable = false;
  static inline std::string GameConfigXml;

  static std::string WebUrl() { return UpdateURL + "/Android/"; }
  static std::string ServerStr() { return "Server_Out"; }
  static std::string ServerListUrl();
  static std::string ServerConfigUrl();
  static std::string FrameworkRoot();
  // The app's folder in the persistent data path, with a closing "/".
  static std::string DataPath();

  static void initPlatform();
  // Nothing when the channel has no entry; an empty text when the table itself is missing.
  static std::optional<std::string> GetTDAppId(const std::string& channel);
};

}  // namespace Corvid
