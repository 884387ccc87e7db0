#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Singleton.h"

// The facade of the platform SDK for the shell and the scripts: its operations go to the Java class through
// JavaManager, and the Java side's answers come back as platform messages to the answer methods below
// (node "GameManager"), which hand them to the scripts' "SDKHandler" module.
class SDKManager : public Corvid::Singleton<SDKManager> {
 public:
  // App and device information that the platform reports at initialisation.
  struct AppInfo {
    std::string packageName;
    std::string appPath;
    std::string appName;
    int32_t versionCode = 0;
    std::string versionName;
    int64_t appSize = 0;
    std::string imei;
    std::string meid;
    std::string oaid;
    std::string oaidMD5;
    std::string androidID;
    std::string deviceID;
    std::string userAgent;
    std::string deviceModel;
    std::string osInfo;
    std::string ipAddress;
    std::string publicIP;
    std::string nowTime;
    std::string metaChannel;
    std::string sceneInfo;
    std::string networkState;

    // nullopt for the JSON null; throws Corvid::ScriptError when the text is not JSON or a member is mistyped.
    static std::optional<AppInfo> FromJson(std::string_view json);
  };

  static constexpr const char* ScriptModule = "SDKHandler";

  // Missing until the initialisation answer carried app information. Shared with the scripts that read it.
  std::shared_ptr<AppInfo> curAppInfo;

  void Init();
  void Login(int type);
  void Logout();
  void CreateRole(const std::string& jsonStr);
  void UpdateRole(const std::string& jsonStr);
  void Pay(const std::string& jsonStr);
  void Exit();
  void InstallApk(const std::string& apkPath);
  void CustomMethod(const std::string& funcType, const std::string& jsonStr);
  void HideSplash();

  std::shared_ptr<AppInfo> GetAppInfo() const { return curAppInfo; }
  // versionCode + ";" + versionName, "" without app information.
  std::string GetAppVersion() const;
  std::string GetPackageName() const { return curAppInfo ? curAppInfo->packageName : std::string(); }

  // The answers. HandlerInit throws Corvid::ScriptError when the answer or its AppInfo is not valid JSON,
  // leaving curAppInfo as it was.
  void HandlerInit(const std::string& content);
  void HandlerLogin(const std::string& content) { Forward("HandlerLogin", content); }
  void HandlerLogout(const std::string& content) { Forward("HandlerLogout", content); }
  void HandlerCreateRole(const std::string& content) { Forward("HandlerCreateRole", content); }
  void HandlerUpdateRole(const std::string& content) { Forward("HandlerUpdateRole", content); }
  void HandlerPay(const std::string& content) { Forward("HandlerPay", content); }
  void HandlerExit(const std::string& content) { Forward("HandlerExit", content); }
  void HandlerOnPause(const std::string& content) { Forward("HandlerOnPause", content); }
  void HandlerOnResume(const std::string& content) { Forward("HandlerOnResume", content); }
  void HandlerInstallApk(const std::string& content) { Forward("HandlerInstallApk", content); }
  void HandlerCustomMethod(const std::string& content) { Forward("HandlerCustomMethod", content); }
  // The answers under the names that platform messages and scripts both call them by.
  template <class Target>
  static void AddHandlers(Target& target) {
    target.Method("HandlerInit", &SDKManager::HandlerInit);
    target.Method("HandlerLogin", &SDKManager::HandlerLogin);
    target.Method("HandlerLogout", &SDKManager::HandlerLogout);
    target.Method("HandlerCreateRole", &SDKManager::HandlerCreateRole);
    target.Method("HandlerUpdateRole", &SDKManager::HandlerUpdateRole);
    target.Method("HandlerPay", &SDKManager::HandlerPay);
    target.Method("HandlerExit", &SDKManager::HandlerExit);
    target.Method("HandlerOnPause", &SDKManager::HandlerOnPause);
    target.Method("HandlerOnResume", &SDKManager::HandlerOnResume);
    target.Method("HandlerInstallApk", &SDKManager::HandlerInstallApk);
    target.Method("HandlerCustomMethod", &SDKManager::HandlerCustomMethod);
  }

 private:
  static void Forward(const char* function, const std::string& content);
};
