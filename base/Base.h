#pragma once
#include <string>
#include <vector>

#include "base/Facade.h"
#include "base/IView.h"
#include "base/ManagerName.h"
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
// is destroyed, and a miss is tried again on the next call. The typed getters are resolved where they are
// called, so this layer needs none of the managers' classes.
class Base : public kiln::Behaviour {
 public:
  template <class F = AppFacade>
  F& facade() {
    return F::Instance();
  }
  template <class T = Corvid::LuaManager>
  T* LuaManager() { return Cached(m_LuaMgr, ManagerName::Lua); }
  template <class T = Corvid::ResourceManager>
  T* ResManager() { return Cached(m_ResMgr, ManagerName::Resource); }
  template <class T = Corvid::NetworkManager>
  T* NetManager() { return Cached(m_NetMgr, ManagerName::Network); }
  template <class T = Corvid::SoundManager>
  T* SoundManager() { return Cached(m_SoundMgr, ManagerName::Sound); }
  template <class T = Corvid::TimerManager>
  T* TimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }
  template <class T = Corvid::ThreadManager>
  T* ThreadManager() { return Cached(m_ThreadMgr, ManagerName::Thread); }
  template <class T = Corvid::ObjectPoolManager>
  T* ObjPoolManager() { return Cached(m_ObjectPoolMgr, ManagerName::ObjectPool); }

 protected:
  // An empty list does nothing.
  void RegisterMessage(IView* view, const std::vector<std::string>& names);
  void RemoveMessage(IView* view, const std::vector<std::string>& names);

 private:
  template <class T>
  T* Cached(kiln::Handle<T>& cache, const char* name) {
    if (!cache) cache = Facade::GetManager<T>(name);
    return cache.get();
  }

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
