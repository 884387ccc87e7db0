/*
 * Gives behaviours access to the facade and managers on demand, and passes view subscriptions to
 * the controller. Each manager accessor pairs its own handle with a registered name and leaves the
 * lookup to Cached.
 */
#include "app/Base.h"

#include "app/AppFacade.h"
#include "app/Controller.h"
#include "app/ManagerName.h"
#include "app/ObjectPoolManager.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "assets/ResourceManager.h"
#include "script/LuaManager.h"

namespace Corvid {

// The plain pointer can be kept because the facade is never deleted.
AppFacade& Base::facade() {
  if (!m_Facade) m_Facade = &AppFacade::Instance();
  return *m_Facade;
}

// Cached is private and its callers are all below, so the template can be defined outside the
// header.
template <class T>
T* Base::Cached(kiln::Handle<T>& cache, const char* name) {
  // The handle is empty both before the first lookup and after the manager is destroyed, so one
  // test covers both.
  if (!cache) cache = facade().GetManager<T>(name);
  return cache.get();
}

Corvid::LuaManager* Base::LuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }
Corvid::ResourceManager* Base::ResManager() { return Cached(m_ResMgr, ManagerName::Resource); }
Corvid::NetworkManager* Base::NetManager() { return Cached(m_NetMgr, ManagerName::Network); }
Corvid::SoundManager* Base::SoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }
Corvid::TimerManager* Base::TimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }
Corvid::ThreadManager* Base::ThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }
Corvid::ObjectPoolManager* Base::ObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

void Base::RegisterMessage(IView* view, const std::vector<std::string>& names) {
  if (!names.empty()) Controller::Instance().RegisterViewCommand(view, names);
}

void Base::RemoveMessage(IView* view, const std::vector<std::string>& names) {
  if (!names.empty()) Controller::Instance().RemoveViewCommand(view, names);
}

}  // namespace Corvid
