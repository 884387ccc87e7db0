/*
 * Forwards a float tween request to the running engine's tweens, converting the numeric ease on
 * the way.
 */
#include "engine/Engine.h"
#include "engine/Tween.h"
#include "script/RunningEngine.h"
#include "util/Util.h"

namespace Corvid {

std::shared_ptr<kiln::Tween> Util::To(float startValue, std::function<void(float)> setValueFunc, float endValue,
                                      float time, int ease) {
  // The engine takes the setter last, not second; it is moved because this by-value parameter has
  // no later use.
  return RunningEngine().tweens().To(startValue, endValue, time, kiln::EaseFromNumber(ease), std::move(setValueFunc));
}

}  // namespace Corvid
