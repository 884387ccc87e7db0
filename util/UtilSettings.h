#pragma once
#include <string>

#include "engine/Component.h"

namespace Corvid {

// The deployment settings of Corvid.Util, set in scene files or with --set Corvid.UtilSettings.<field>=...;
// the start-up adds one to the host node when the scenes have none. Its creation step hands them to Util
// and the engine.
class UtilSettings : public kiln::Behaviour {
 public:
  // The request server's signing key (never logged).
  std::string Key_URLEncrypt;
  // Whether OpenURL starts the desktop's browser; off, addresses are only recorded.
  bool OpenURLInBrowser = false;

  void Awake() override;
};

}  // namespace Corvid
