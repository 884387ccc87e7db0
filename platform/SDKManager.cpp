/*
 * Sends SDK operations out through JavaManager and takes their answers back. An operation that
 * expects an answer passes along the name of the method that is to receive it: Login sends
 * "HandlerLogin", and that handler forwards the content to the script function of the same name.
 * HandlerInit is the exception, as it keeps its result in curAppInfo, sets the channel and hides
 * the splash. The getters read curAppInfo and return empty results until it exists.
 */
#include "platform/SDKManager.h"

#include <utility>

#include "base/AppConst.h"
#include "base/JsonReader.h"
#include "base/ScriptError.h"
#include "platform/CallBackInfo.h"
#include "platform/JavaManager.h"
#include "util/Util.h"

namespace {

// Nothing without an engine, where no singleton can exist.
template <class F>
void WithJava(F&& call) {
  if (JavaManager* java = JavaManager::Instance()) call(*java);
}

}  // namespace

// Walks the members in the order of the JSON object and picks the reader by key: two integers by
// name, the texts through the table. A key that matches neither is ignored, so the platform may
// send additional members.
std::optional<SDKManager::AppInfo> SDKManager::AppInfo::FromJson(std::string_view json) {
  // Maps JSON names to member pointers, so a further text field takes one entry instead of another
  // branch.
  static constexpr std::pair<std::string_view, std::string AppInfo::*> kTexts[] = {
      {"packageName", &AppInfo::packageName}, {"appPath", &AppInfo::appPath},
      {"appName", &AppInfo::appName},         {"versionName", &AppInfo::versionName},
      {"imei", &AppInfo::imei},               {"meid", &AppInfo::meid},
      {"oaid", &AppInfo::oaid},               {"oaidMD5", &AppInfo::oaidMD5},
      {"androidID", &AppInfo::androidID},     {"deviceID", &AppInfo::deviceID},
      {"userAgent", &AppInfo::userAgent},     {"deviceModel", &AppInfo::deviceModel},
      {"osInfo", &AppInfo::osInfo},           {"ipAddress", &AppInfo::ipAddress},
      {"publicIP", &AppInfo::publicIP},       {"nowTime", &AppInfo::nowTime},
      {"metaChannel", &AppInfo::metaChannel}, {"sceneInfo", &AppInfo::sceneInfo},
      {"networkState", &AppInfo::networkState},
  };
  Corvid::JsonReader reader;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The text itself stays out of the error: an AppInfo carries device identifiers.
  if (!reader.Parse(parser, json, root)) throw Corvid::ScriptError("AppInfo is " + reader.error());
  if (root.is_null()) return std::nullopt;
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) throw Corvid::ScriptError("AppInfo must be a JSON object");
  // Held in a named variable so that the scope lasts until the function returns.
  const auto scope = reader.Enter("AppInfo");
  AppInfo info;
  for (auto [key, value] : object) {
    if (value.is_null()) continue;  // keeps the default
    if (key == "versionCode") {
      reader.Int32(value, key, info.versionCode);
    } else if (key == "appSize") {
      reader.Int64(value, key, info.appSize);
    } else {
      for (const auto& [name, member] : kTexts)
        if (key == name) reader.String(value, key, info.*member);
    }
    // Checked after each member, so the first mistyped one ends the loop and no half-filled
    // AppInfo is returned.
    if (!reader.ok()) throw Corvid::ScriptError(reader.error());
  }
  return info;
}

// The callback names here and below must match those in AddHandlers, under which platform messages
// find the answer methods.
void SDKManager::Init() {
  WithJava([](JavaManager& java) { java.Init("HandlerInit"); });
}
void SDKManager::Login(int type) {
  WithJava([type](JavaManager& java) { java.Login("HandlerLogin", type); });
}
void SDKManager::Logout() {
  WithJava([](JavaManager& java) { java.Logout("HandlerLogout"); });
}
void SDKManager::CreateRole(const std::string& jsonStr) {
  WithJava([&](JavaManager& java) { java.CreateRole("HandlerCreateRole", jsonStr); });
}
void SDKManager::UpdateRole(const std::string& jsonStr) {
  WithJava([&](JavaManager& java) { java.UpdateRole("HandlerUpdateRole", jsonStr); });
}
void SDKManager::Pay(const std::string& jsonStr) {
  WithJava([&](JavaManager& java) { java.Pay("HandlerPay", jsonStr); });
}
void SDKManager::Exit() {
  WithJava([](JavaManager& java) { java.Exit("HandlerExit", ""); });
}
void SDKManager::InstallApk(const std::string& apkPath) {
  WithJava([&](JavaManager& java) { java.InstallApk(apkPath, "HandlerInstallApk"); });
}
void SDKManager::CustomMethod(const std::string& funcType, const std::string& jsonStr) {
  WithJava([&](JavaManager& java) { java.CustomMethod(funcType, "HandlerCustomMethod", jsonStr); });
}
void SDKManager::HideSplash() {
  WithJava([](JavaManager& java) { java.HideSplash(); });
}

std::string SDKManager::GetAppVersion() const {
  if (!curAppInfo) return {};
  // For example, versionCode 12 and versionName "1.2.0" give "12;1.2.0".
  return std::to_string(curAppInfo->versionCode) + ";" + curAppInfo->versionName;
}

void SDKManager::HandlerInit(const std::string& content) {
  // Both parses come before any change, so a malformed answer leaves everything as it was.
  const std::optional<CallBackInfo> answer = CallBackInfo::FromJson(content);
  // An empty msg or a JSON null leaves the information from an earlier answer in place. New
  // information goes into a new object, so a script still holding the previous one sees no change
  // in it.
  if (answer && !answer->msg.empty())
    if (auto info = AppInfo::FromJson(answer->msg)) curAppInfo = std::make_shared<AppInfo>(std::move(*info));
  if (curAppInfo) Corvid::AppConst::Channel = curAppInfo->metaChannel;
  // Reached by every answer that parses, with or without app information.
  HideSplash();
}

void SDKManager::Forward(const char* function, const std::string& content) {
  Corvid::Util::CallLuaMethod(ScriptModule, function, content);
}
