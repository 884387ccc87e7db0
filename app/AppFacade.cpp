#include "app/AppFacade.h"

#include "app/StartUpCommand.h"
#include "base/NotiConst.h"

namespace Corvid {

AppFacade& AppFacade::Instance() {
  static AppFacade* instance = [] {
    auto* facade = new AppFacade();  // lives for the whole process
    facade->InitFramework();
    return facade;
  }();
  return *instance;
}

void AppFacade::InitFramework() {
  Facade::InitFramework();
  RegisterCommand(NotiConst::START_UP, CommandOf<StartUpCommand>());
}

void AppFacade::StartUp() {
  SendMessageCommand(NotiConst::START_UP);
  RemoveMultiCommand({NotiConst::START_UP});
}

}  // namespace Corvid
