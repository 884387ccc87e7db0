/*
 * Prepares process-wide settings and log switches in a single Awake, before the opening strings
 * and the SDK bridge are started.
 */
#include "app/GameInit.h"

#include <string>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/Singleton.h"
#include "platform/SDKManager.h"
#include "script/LuaConst.h"
#include "services/LocalizationManager.h"
#include "strata/Logger.h"

namespace Corvid {

void GameInit::Awake() {
  AppConst::initPlatform();
  Strata::Logger::Loggable = true;
  Debug::EnableLog = true;
  LuaConst::useLog = true;
  // Must be set before the load below, which builds its path from it.
  AppConst::Language = Language::ChineseSimplified;
  // Without them the loading scene's texts stay empty; the start goes on.
  static_cast<void>(Singleton1<LocalizationManager>::Instance().LoadOpeningString(
      "Localization/" + std::string(LanguageName(AppConst::Language)) + "/OpeningString"));
  // Without an SDKManager the step is skipped.
  if (SDKManager* sdk = SDKManager::Instance()) sdk->Init();
}

}  // namespace Corvid
