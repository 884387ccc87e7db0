/*
 * A one-shot countdown: StartRecord notes the engine time, and Update compares against it each
 * frame until the delay has passed or StopRecord ends the count.
 */
#include "app/UcTimer.h"

#include "base/Debug.h"
#include "engine/Engine.h"
#include "util/Util.h"

void UcTimer::StartRecord() {
  Debug::Log("StartRecord");
  mRecordTime = static_cast<float>(kiln::Engine::Current()->time().time());
  mIsCounting = true;
}

void UcTimer::StopRecord() {
  Debug::Log("StopRecord");
  mIsCounting = false;
}

void UcTimer::SetDelayTime(int seconds) {
  Debug::Log("SetDelayTime");
  mCountTime = static_cast<float>(seconds);
}

void UcTimer::Update() {
  if (!mIsCounting) return;
  // Started at 10 with mCountTime 8, it fires on the first update at 18 or later.
  if (static_cast<float>(kiln::Engine::Current()->time().time()) - mRecordTime < mCountTime) return;
  // Cleared before the call, so a script that calls StartRecord from its function keeps the new
  // count.
  mIsCounting = false;
  Corvid::Util::CallLuaMethod(LuaFileName, LuaFuncName);
}
