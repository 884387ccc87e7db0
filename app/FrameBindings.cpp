/*
 * Publishes the thread, timer and object pool managers to Lua, along with the types they deal in.
 * Member functions are bound directly where their signatures suit a script; small adapters cover
 * the rest, turning a job table into a ThreadEvent, creating shared pools and supplying a default
 * argument.
 */
#include "app/AppBindings.h"

#include "app/GameObjectPool.h"
#include "app/ObjectPoolManager.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "base/Message.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {
// manager:AddEvent({Key = "UpdateDownload", evParams = {url, file}}, function(name, text) end): the job's
// parameters as texts; the callback gets each notification's name and the text of its parameter (nil
// without one). Notifications reach scripts on the frame thread.
void AddEventFromScript(ThreadManager& manager, const LuaBind::Table& job,
                        const std::function<void(std::string, std::optional<std::string>)>& callback) {
  ThreadEvent event;
  // A job without a Key is passed on with an empty one.
  event.Key = job.Get<std::string>("Key").value_or("");
  // Lua arrays start at 1: for {url, file} the loop reads entries 1 and 2 into evParams[0] and
  // evParams[1]. An entry that cannot be read as text becomes an empty one, so those after it keep
  // their positions.
  if (auto params = job.Get<LuaBind::Table>("evParams"))
    for (size_t i = 1; i <= params->Length(); ++i) event.evParams.emplace_back(params->Get<std::string>(i).value_or(""));
  // Stays empty when the script gives no callback. Otherwise the lambda holds its own copy, since
  // the parameter is only a reference and the job may finish after this call.
  std::function<void(NotiData&)> notify;
  if (callback)
    notify = [callback](NotiData& data) {
      // A missing parameter is kept apart from an empty text, which arrives as "".
      callback(data.evName, data.evParam.has_value() ? std::optional(BodyText(data.evParam)) : std::nullopt);
    };
  manager.AddEvent(std::move(event), std::move(notify));
}
}  // namespace

void BindFrameClasses(lua_State* L) {
  LuaBind::Class<ThreadManager>(L, "Corvid.ThreadManager").Base<kiln::Behaviour>().Method("AddEvent", AddEventFromScript);

  // Bound without members: a script can hold one but reads nothing from it through this binding.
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

  // A pool made this way is shared with the script but not entered in ObjectPoolManager, so
  // GetPool does not find it.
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
                // A member pointer carries no default arguments, so this second form makes the
                // call without a parent and lets C++ fill in null.
                return m.CreatePool(name, size, prefab);
              })
      .Method("GetPool", &ObjectPoolManager::GetPool)
      .Method("Get", &ObjectPoolManager::Get)
      .Method("Release", &ObjectPoolManager::Release)
      .Method("Remove", &ObjectPoolManager::Remove)
      .StaticReadOnly("Instance", &ObjectPoolManager::Instance);
}

}  // namespace Corvid
