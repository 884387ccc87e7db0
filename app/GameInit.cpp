#include "app/GameInit.h"

#include <string>

#include "app/AppConst.h"
#include "app/Singleton.h"
#include "platform/SDKManager.h"
#include "script/LuaConst.h"
#include "services/Debug.h"
#include "services/LocalizationManager.h"
#include "update/strata/Logger.h"

namespace Corvid {

void GameInit::Awake() {
  AppConst::initPlatform();
  Strata::Logger::Loggable = true;
  Debug::EnableLog = true;
  LuaConst::useLog = true;
  AppConst::Language = Language::ChineseSimplified;
  // Without them the loading scene's texts stay empty; the start goes on.
  static_cast<void>(Singleton1<LocalizationManager>::Instance().LoadOpeningString(
      "Localization/" + std::string(LanguageName(AppConst::Language)) + "/OpeningString"));
  if (SDKManager* sdk = SDKManager::Instance()) sdk->Init();
}

}  // namespace Corvid
