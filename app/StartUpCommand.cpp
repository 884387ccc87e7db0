#include "app/StartUpCommand.h"

#include "app/AppFacade.h"
#include "app/AppView.h"
#include "app/GameManager.h"
#include "app/ObjectPoolManager.h"
#include "app/SocketCommand.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "assets/PanelManager.h"
#include "assets/ResourceManager.h"
#include "base/ManagerName.h"
#include "base/NotiConst.h"
#include "engine/Engine.h"
#include "script/LuaManager.h"
#include "util/UtilSettings.h"

namespace Corvid {

void StartUpCommand::Execute(IMessage&) {
  if (kiln::Node* generator = kiln::Engine::Current()->Find("GlobalGenerator")) generator->AddComponent<AppView>();

  AppFacade& facade = AppFacade::Instance();
  // Util's deployment settings (signing key, OpenURL) from a scene's component or, without one, from --set.
  if (kiln::Node* host = facade.AppGameManager(); host && !kiln::Engine::Current()->FindComponent<UtilSettings>())
    host->AddComponent<UtilSettings>();
  facade.RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandOf<SocketCommand>());

  // Each creation step runs during its own add: the script runtime exists before the panel manager looks
  // for its layers, and both before the game manager schedules the script start.
  facade.AddManager<LuaManager>(ManagerName::Lua);
  facade.AddManager<PanelManager>(ManagerName::Panel);
  facade.AddManager<TimerManager>(ManagerName::Timer);
  facade.AddManager<ResourceManager>(ManagerName::Resource);
  facade.AddManager<ThreadManager>(ManagerName::Thread);
  facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
  facade.AddManager<GameManager>(ManagerName::Game);
}

}  // namespace Corvid
