/*
 * Stands in for the mobile platform class: it decides whether a class name binds, records each
 * call made to it and answers "Init" through the engine's platform messages. Bind sets the flag
 * that CallStatic checks before acting. The answer is built in two layers, AppInfoJson inside
 * InitAnswer, from the app package and the running system.
 */
#include "engine/DesktopBridge.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "engine/AppPackage.h"
#include "engine/Engine.h"
#include "engine/JsonObject.h"
#include "engine/LogOutput.h"

namespace kiln {

namespace {

int64_t FolderSize(const std::filesystem::path& root) {
  int64_t size = 0;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing on file system errors. A missing root
  // gives 0, and an error on the way ends the walk with the sum so far.
  for (std::filesystem::recursive_directory_iterator
           it(root, std::filesystem::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    // Separate from ec, so one file that cannot be read is left out without ending the loop.
    std::error_code fileError;
    if (it->is_regular_file(fileError)) {
      const auto bytes = it->file_size(fileError);
      if (!fileError) size += static_cast<int64_t>(bytes);
    }
  }
  return size;
}

bool IsText(const BridgeArg& arg) { return std::holds_alternative<std::string>(arg); }

}  // namespace

bool DesktopBridge::Bind(std::string_view className) {
  const AppPackage* package = m_engine.package();
  // Each call replaces the earlier result, so a failed Bind also unbinds a class bound before.
  m_bound = className == kSdkClass && package && package->platform == "Android";
  return m_bound;
}

void DesktopBridge::CallStatic(std::string_view method, const std::vector<BridgeArg>& args) {
  // Recorded before the check, together with the binding state at this moment, so calls() also
  // shows those that had no effect.
  m_calls.push_back({std::string(method), args, m_bound});
  if (!m_bound) return;
  if (method == "HideSplash") {
    ++m_hideSplashCount;
  } else if (method == "Init") {
    if (args.size() != 2 || !IsText(args[0]) || !IsText(args[1])) {
      LogOutput::Instance().Log(LogLevel::Warning, "DesktopBridge: Init takes the node name and the answer method");
      return;
    }
    // The caller chooses the receiver: the first argument names the node, the second the method to
    // call on it.
    m_engine.SendPlatformMessage(std::get<std::string>(args[0]), std::get<std::string>(args[1]), InitAnswer());
  }
}

// The app information goes in as text, not as a nested object, so the receiver parses msg a second
// time.
std::string DesktopBridge::InitAnswer() const {
  return JsonObject()
      .Number("code", 0)
      .Text("msg", AppInfoJson())
      .Text("param", "")
      .Raw("paramArr", "[]")
      .Raw("msgbody", "null")
      .Close();
}

// Collected anew on each call, including a walk over the whole package folder. Without a package,
// the app's texts stay empty and its numbers 0.
std::string DesktopBridge::AppInfoJson() const {
  const AppPackage* package = m_engine.package();
  std::string name, version, path;
  int versionCode = 0;
  int64_t size = 0;
  if (package) {
    name = package->name;
    version = package->version;
    versionCode = package->versionCode;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(package->root, ec);
    path = (ec ? package->root : absolute).lexically_normal().generic_string();
    size = FolderSize(package->root);
  }
  // The machine's kind and system only: nothing here names or identifies the machine or its user.
  std::string model, os;
  if (utsname system{}; ::uname(&system) == 0) {
    model = system.machine;
    os = std::string(system.sysname) + " " + system.release;
  }
  // Milliseconds since the system clock's epoch, written below as text.
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return JsonObject()
      .Text("packageName", name.empty() ? std::string() : "com.corvid." + name)
      .Text("appPath", path)
      .Text("appName", name)
      .Number("versionCode", versionCode)
      .Text("versionName", version)
      .Number("appSize", size)
      .Text("imei", "")
      .Text("meid", "")
      .Text("oaid", "")
      .Text("oaidMD5", "")
      .Text("androidID", "")
      .Text("deviceID", "")
      .Text("userAgent", "")
      .Text("deviceModel", model)
      .Text("osInfo", os)
      .Text("ipAddress", "")
      .Text("publicIP", "")
      .Text("nowTime", std::to_string(now.count()))
      .Text("metaChannel", kChannel)
      .Text("sceneInfo", "")
      .Text("networkState", "")
      .Close();
}

}  // namespace kiln
