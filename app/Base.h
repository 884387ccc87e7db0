#pragma once
#include <string>
#include <vector>

#include "app/IView.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace Corvid {

class AppFacade;
class LuaManager;
class ResourceManager;
class NetworkManager;
class SoundManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;

// A behaviour that reaches the facade and the registered managers; lookups are cached until the manager
// is destroyed, and a miss is tried again on the next call.
class Base : public kiln::Behaviour {
 public:
  AppFacade& facade();
  Corvid::LuaManager* LuaManager();
  Corvid::ResourceManager* ResManager();
  Corvid::NetworkManager* NetManager();
  Corvid::SoundManager* SoundManager();
  Corvid::TimerManager* TimerManager();
  Corvid::ThreadManager* ThreadManager();
  Corvid::ObjectPoolManager* ObjPoolManager();

 protected:
  // An empty list does nothing.
  void RegisterMessage(IView* view, const std::vector<std::string>& names);
  void RemoveMessage(IView* view, const std::vector<std::string>& names);

 private:
  template <class T>
  T* Cached(kiln::Handle<T>& cache, const char* name);

  AppFacade* m_Facade = nullptr;
  kiln::Handle<Corvid::LuaManager> m_LuaMgr;
  kiln::Handle<Corvid::ResourceManager> m_ResMgr;
  kiln::Handle<Corvid::NetworkManager> m_NetMgr;
  kiln::Handle<Corvid::SoundManager> m_SoundMgr;
  kiln::Handle<Corvid::TimerManager> m_TimerMgr;
  kiln::Handle<Corvid::ThreadManager> m_ThreadMgr;
  kiln::Handle<Corvid::ObjectPoolManager> m_ObjectPoolMgr;
};

// Every framework manager derives from Manager.
class Manager : public Base {};

class View : public Base, public IView {
 public:
  void OnMessage(IMessage&) override {}
};

// Managers that the scripts may see but nothing registers.
class SoundManager : public Manager {};
class NetworkManager : public Manager {};

}  // namespace Corvid
