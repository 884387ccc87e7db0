/*
 * Hands the three Util binders to the script class list and registers the settings component, so
 * scenes can create it by name.
 */
#include "util/UtilRegistration.h"

#include "engine/ComponentRegistry.h"
#include "script/ScriptClasses.h"
#include "util/UtilBindings.h"
#include "util/UtilNodeBindings.h"
#include "util/UtilDeviceBindings.h"
#include "util/UtilSettings.h"

namespace Corvid {

void RegisterUtil() {
  ScriptClasses::Add(BindUtilClasses);
  ScriptClasses::Add(BindUtilNodeClasses);
  ScriptClasses::Add(BindUtilDeviceMembers);
  // The field names given here are the keys under which settings are stored.
  kiln::ComponentRegistry::Instance()
      .Register<UtilSettings>("Corvid.UtilSettings")
      .Field("Key_URLEncrypt", &UtilSettings::Key_URLEncrypt)
      .Field("OpenURLInBrowser", &UtilSettings::OpenURLInBrowser);
}

}  // namespace Corvid
