// Util: signed parameters of requests made before the login, and the device's digest.
#include <cstdio>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/Engine.h"
#include "engine/SystemInfo.h"
#include "script/RunningEngine.h"
#include "util/Util.h"
#include "util/UtilDetail.h"

namespace Corvid {

std::string Util::Key_URLEncrypt;

namespace {

bool g_warnedNoKey = false;
// A script's key or the warning of one engine must not reach the next engine of the process.
[[maybe_unused]] const bool g_restore = ProcessState::RestoreOnEngineShutdown(Util::Key_URLEncrypt, g_warnedNoKey);

}  // namespace

std::string Util::urlUnLoginSignParam() {
  // Still answered without a key, so a development setup sees its requests refused rather than its scripts
  // broken; the warning names the setting, never a key.
  if (Key_URLEncrypt.empty() && !g_warnedNoKey) {
    g_warnedNoKey = true;
    Debug::LogWarning("urlUnLoginSignParam: no signing key is set (the setting Corvid.UtilSettings.Key_URLEncrypt)");
  }
  const DateTime now = detail::LocalNow();
  char time[32];
  std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour, now.min, now.sec);
  return std::string("time=") + time + "&sign=" + MD5EncryptPassword(Key_URLEncrypt + time);
}

std::string Util::getMD5DeviceUniqueId() {
  std::string id = RunningEngine().systemInfo().deviceUniqueIdentifier();
  std::erase(id, '-');
  return md5(id);
}

}  // namespace Corvid
