#include "engine/DesktopBridge.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "engine/AppPackage.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"

namespace kiln {

namespace {

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Members in the order of the platform's record, each preceded by a comma but the first.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value) {
    Key(key);
    AppendString(m_out, value);
    return *this;
  }
  JsonObject& Number(std::string_view key, int64_t value) {
    Key(key);
    m_out += std::to_string(value);
    return *this;
  }
  JsonObject& Raw(std::string_view key, std::string_view json) {
    Key(key);
    m_out += json;
    return *this;
  }
  std::string Close() { return m_out + '}'; }

 private:
  void Key(std::string_view key) {
    if (m_out.size() > 1) m_out += ',';
    AppendString(m_out, key);
    m_out += ':';
  }
  std::string m_out = "{";
};

int64_t FolderSize(const std::filesystem::path& root) {
  int64_t size = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator
           it(root, std::filesystem::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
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
  m_bound = className == kSdkClass && package && package->platform == "Android";
  return m_bound;
}

void DesktopBridge::CallStatic(std::string_view method, const std::vector<BridgeArg>& args) {
  m_calls.push_back({std::string(method), args, m_bound});
  if (!m_bound) return;
  if (method == "HideSplash") {
    ++m_hideSplashCount;
  } else if (method == "Init") {
    if (args.size() != 2 || !IsText(args[0]) || !IsText(args[1])) {
      LogOutput::Instance().Log(LogLevel::Warning, "DesktopBridge: Init takes the node name and the answer method");
      return;
    }
    m_engine.SendPlatformMessage(std::get<std::string>(args[0]), std::get<std::string>(args[1]), InitAnswer());
  }
}

std::string DesktopBridge::InitAnswer() const {
  return JsonObject()
      .Number("code", 0)
      .Text("msg", AppInfoJson())
      .Text("param", "")
      .Raw("paramArr", "[]")
      .Raw("msgbody", "null")
      .Close();
}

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
