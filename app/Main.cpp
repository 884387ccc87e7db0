/*
 * Enters the framework by sending the facade's start-up command.
 */
#include "app/Main.h"

#include "app/AppFacade.h"

namespace Corvid {

void Main::Start() { AppFacade::Instance().StartUp(); }

}  // namespace Corvid
