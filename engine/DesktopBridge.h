#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/PlatformBridge.h"

namespace kiln {

class Engine;

// The platform class as a development SDK on a desktop or server machine provides it: the SDK class binds
// when the app package stands for an Android build; "Init" is answered with the package's app information,
// "HideSplash" is counted, and every other call is only recorded (its answers come from the input timeline).
class DesktopBridge : public PlatformBridge {
 public:
  static constexpr std::string_view kSdkClass = "com.sdk.util.ReceiveMessageHelper";
  static constexpr std::string_view kChannel = "desktop";

  struct Call {
    std::string method;
    std::vector<BridgeArg> args;
    bool bound = false;  // whether a class was bound when the call came
  };

  explicit DesktopBridge(Engine& engine) : m_engine(engine) {}

  bool Bind(std::string_view className) override;
  void CallStatic(std::string_view method, const std::vector<BridgeArg>& args) override;

  // Every call received, bound or not, in order.
  const std::vector<Call>& calls() const { return m_calls; }
  int hideSplashCount() const { return m_hideSplashCount; }
  bool bound() const { return m_bound; }

  // The answer to "Init": a CallBackInfo whose msg is the AppInfo JSON text, taken from the app package now.
  std::string InitAnswer() const;
  std::string AppInfoJson() const;

 private:
  Engine& m_engine;
  bool m_bound = false;
  int m_hideSplashCount = 0;
  std::vector<Call> m_calls;
};

}  // namespace kiln
