#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Singleton.h"
#include "engine/PlatformBridge.h"

// Makes the static calls on the platform SDK's Java class. The class is bound at creation and, until that
// works, again before every call; without it every call is skipped.
class JavaManager : public Corvid::Singleton<JavaManager> {
 public:
  static constexpr const char* JavaClass = "com.sdk.util.ReceiveMessageHelper";

  // The bound class: missing until bound, and no longer counted once the engine's bridge is replaced.
  std::weak_ptr<kiln::PlatformBridge> JC;

  void Awake() override;

  void Init(const std::string& callback);
  void Login(const std::string& callback, int type);
  void Logout(const std::string& callback);
  void CreateRole(const std::string& callback, const std::string& jsonStr);
  void UpdateRole(const std::string& callback, const std::string& jsonStr);
  void Pay(const std::string& callback, const std::string& jsonStr);
  void Exit(const std::string& callback, const std::string& jsonStr);
  void HideSplash();
  void InstallApk(const std::string& apkPath, const std::string& callback);
  void CustomMethod(const std::string& funcType, const std::string& cb, const std::string& jsonStr);
  bool IsInitJavaClass();
  void OnPause() {}
  void OnResume() {}

 private:
  void CallStatic(std::string_view method, const std::vector<kiln::BridgeArg>& args);
};
