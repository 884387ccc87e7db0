#pragma once
#include <memory>
#include <string>

#include "engine/Analytics.h"

struct lua_State;

// The scripts' analytics reports, handed to the platform's analytics service while AppConst.IsTDEnable is
// on. Keeps the account profile and the order being paid so that scripts can report them step by step.
class TDManager {
 public:
  TDManager() = delete;

  // Created by OnStart (when enabled); missing before.
  static std::shared_ptr<kiln::AnalyticsProfile> curProfile;
  // Created by CreateOrder, forgotten once reported paid or cancelled.
  static std::shared_ptr<kiln::AnalyticsOrder> order;

  static void OnStart(const std::string& appid, const std::string& channel, const std::string& param);
  static void OnPageBegin(const std::string& pageName);
  static void OnPageEnd(const std::string& pageName);
  static void SetProfileName(const std::string& name);
  static void SetProfileType(int32_t type);
  static void SetProfileLevel(int32_t level);
  static void SetProfileRegion(int32_t regionid);
  static void OnRegister(const std::string& profileId, const std::string& invitationCode);
  static void OnLogin(const std::string& profileId);
  static void OnProfileUpdate();
  static void CreateOrder(const std::string& orderId, int32_t total, const std::string& currencyType,
                          const std::string& profileId);
  static void OnOrderPaySucc(const std::string& orderId, const std::string& paymentType, const std::string& profileId);
  static void OnCancelOrder(const std::string& orderId);
  static void OnCreateRole(const std::string& name);
  static void OnLevelPass(const std::string& profileId, const std::string& levelId);
  static void OnGuideFinished(const std::string& profileId, const std::string& content);
  // Parses jsonStr whether or not reports are on; throws Corvid::ScriptError when it is not a JSON object.
  static void OnEvent(const std::string& eventId, const std::string& jsonStr, float enventValue);
  static void SetGlobalKV(const std::string& key, const std::string& value);
  static void RemoveGlobalKV(const std::string& key);
};

namespace Corvid {
void BindTDManager(lua_State* L);
}
