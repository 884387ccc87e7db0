/*
 * Copies the component's settings to Util's static key and, when an engine is current, to its
 * application.
 */
#include "util/UtilSettings.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "util/Util.h"

namespace Corvid {

void UtilSettings::Awake() {
  Util::Key_URLEncrypt = Key_URLEncrypt;
  if (kiln::Engine* engine = kiln::Engine::Current()) engine->application().SetOpensURLs(OpenURLInBrowser);
}

}  // namespace Corvid
