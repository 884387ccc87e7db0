#pragma once
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "script/lua/Function.h"

struct lua_State;

// The scripts' HTTP calls to the platform's web services. Each call is a frame task that hands the answer's
// text (or the failure) to a script callback. The scene places the component; the last one created is the
// shared instance.
class WebRequestTools : public kiln::Behaviour {
 public:
  // The service access key; set on the component (scene file or --set), never in code, never logged.
  std::string sKey;
  // The service headers, taken from sKey at creation.
  std::map<std::string, std::string> requestHeader;

  // The shared instance; logs "WebRequest error" and is null when there is none.
  static WebRequestTools* Instance();

  void Get(const std::string& url, LuaBind::Function callback);
  void GetUrl(const std::string& url, LuaBind::Function callback);
  void Post(const std::string& url, const std::string& jsonString, LuaBind::Function callback);

  kiln::Task GetRequest(std::string url, LuaBind::Function callback);
  kiln::Task GetRequestUrl(std::string url, LuaBind::Function callback);
  kiln::Task PostRequest(std::string url, std::string jsonString, LuaBind::Function callback);

  void Awake() override;

 private:
  kiln::Task Fetch(std::string url, LuaBind::Function callback, bool withHeaders);

  static kiln::Handle<WebRequestTools> _instance;
};

namespace Corvid {
void BindWebRequestTools(lua_State* L);
}
