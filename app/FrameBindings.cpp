#include "app/GameObjectPool.h"
#include "app/ObjectPoolManager.h"
#include "app/TimerManager.h"
#include "script/HostClasses.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

void BindFrameClasses(lua_State* L) {
  LuaBind::Class<TimerInfo>(L, "Corvid.TimerInfo");
  LuaBind::Class<TimerManager>(L, "Corvid.TimerManager")
      .Base<kiln::Behaviour>()
      .Method("StartTimer", &TimerManager::StartTimer)
      .Method("StopTimer", &TimerManager::StopTimer)
      .Method("AddTimerEvent", &TimerManager::AddTimerEvent)
      .Method("RemoveTimerEvent", &TimerManager::RemoveTimerEvent)
      .Method("StopTimerEvent", &TimerManager::StopTimerEvent)
      .Method("ResumeTimerEvent", &TimerManager::ResumeTimerEvent)
      .Property("Interval", &TimerManager::Interval, &TimerManager::SetInterval);

  LuaBind::Class<GameObjectPool>(L, "Corvid.GameObjectPool")
      .Factory([](const std::string& name, kiln::Node* prefab, int count, kiln::Node* root) {
        return std::make_shared<GameObjectPool>(name, prefab, count, root);
      })
      .Method("NextAvailableObject", &GameObjectPool::NextAvailableObject)
      .Method("ReturnObjectToPool", &GameObjectPool::ReturnObjectToPool)
      .Method("Remove", &GameObjectPool::Remove);

  LuaBind::Class<ObjectPoolManager>(L, "Corvid.ObjectPoolManager")
      .Base<kiln::Behaviour>()
      .Method("GetPoolNameKeyNoRepeate", &ObjectPoolManager::GetPoolNameKeyNoRepeate)
      .Method("CreatePool", &ObjectPoolManager::CreatePool,
              [](ObjectPoolManager& m, const std::string& name, int size, kiln::Node* prefab) {
                return m.CreatePool(name, size, prefab);
              })
      .Method("GetPool", &ObjectPoolManager::GetPool)
      .Method("Get", &ObjectPoolManager::Get)
      .Method("Release", &ObjectPoolManager::Release)
      .Method("Remove", &ObjectPoolManager::Remove)
      .StaticReadOnly("Instance", &ObjectPoolManager::Instance);
}

}  // namespace Corvid
