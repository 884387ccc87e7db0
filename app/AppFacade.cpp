#include "app/AppFacade.h"

#include <atomic>

#include "app/StartUpCommand.h"
#include "base/NotiConst.h"
#include "base/ProcessState.h"

namespace Corvid {

namespace {
// The controller forgets the start-up command with each engine: the next use of the facade registers it
// again, so every engine can start once.
std::atomic<bool> g_framed{false};
[[maybe_unused]] const bool g_reset = ProcessState::OnEngineShutdown([] { g_framed = false; });
}  // namespace

AppFacade& AppFacade::Instance() {
  static AppFacade* instance = new AppFacade();  // lives for the whole process: holders keep a reference
  if (!g_framed.exchange(true)) instance->InitFramework();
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
