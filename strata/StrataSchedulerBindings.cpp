/*
 * Binds the scheduling side of the package for Lua: the AsyncUpdate jobs, the Updater that runs
 * and stops them, and Loadable, the common base of things that load. Loadable's state is read-only
 * to scripts, which act on it through its methods.
 */
#include <functional>
#include <memory>

#include "script/lua/LuaBind.h"
#include "strata/AsyncUpdate.h"
#include "strata/Loadable.h"
#include "strata/StrataBindings.h"
#include "strata/Updater.h"

namespace Strata {

void BindSchedulerClasses(lua_State* L) {
  // What Updater.Run and Stop take: scripts set its callbacks and predicate.
  LuaBind::Class<AsyncUpdate>(L, "Strata.AsyncUpdate")
      .Static("CreateInstance", &AsyncUpdate::CreateInstance)
      .Method("Run", &AsyncUpdate::Run)
      .Method("Stop", &AsyncUpdate::Stop)
      .ReadOnly("running", [](AsyncUpdate& u) { return u.running; })
      .Event("completed", &AsyncUpdate::completed)
      .Event("isDone", &AsyncUpdate::isDone)
      .Event("updated", &AsyncUpdate::updated);

  // maxUpdateTimeSlice here is the static value, so a script's assignment takes effect for the
  // whole process and does not touch the component field `_maxUpdateTimeSlice`.
  LuaBind::Class<Updater>(L, "Strata.Updater")
      .Base<kiln::Behaviour>()
      .Static("Run", &Updater::Run)
      .Static("Stop", &Updater::Stop)
      .Static("RunAsync", [](std::function<void()> action) { Updater::RunAsync(std::move(action)); })
      .StaticProperty("maxUpdateTimeSlice", [] { return Updater::maxUpdateTimeSlice; },
                      [](float seconds) { Updater::maxUpdateTimeSlice = seconds; })
      .StaticReadOnly("busy", [] { return Updater::busy(); });

  // Classes bound with this base, such as Strata.Asset, take these members over. The status goes
  // out as the enum's number, so reordering LoadableStatus would change what scripts compare
  // against.
  LuaBind::Class<Loadable>(L, "Strata.Loadable")
      .Static("UpdateLoadingAndUnused", &Loadable::UpdateLoadingAndUnused)
      .Static("ClearAllCaches", &Loadable::ClearAllCaches)
      .StaticReadOnly("Loading", [] { return Loadable::Loading(); })
      .StaticReadOnly("Unused", [] { return Loadable::Unused(); })
      .Method("LoadImmediate", &Loadable::LoadImmediate)
      .Method("Release", &Loadable::Release)
      .ReadOnly("status", [](Loadable& l) { return static_cast<int>(l.status); })
      .ReadOnly("pathOrURL", [](Loadable& l) { return l.pathOrURL; })
      .ReadOnly("error", [](Loadable& l) { return l.error; })
      .ReadOnly("isDone", [](Loadable& l) { return l.isDone(); })
      .ReadOnly("progress", [](Loadable& l) { return l.progress; })
      .ReadOnly("elapsed", [](Loadable& l) { return l.elapsed; })
      .ReadOnly("frames", [](Loadable& l) { return l.frames; });
}

}  // namespace Strata
