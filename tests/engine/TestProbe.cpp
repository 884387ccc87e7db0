/*
 * Implements a component that writes its life-cycle steps to one shared log and then calls the
 * hook a test may have set. Recording comes first, so a hook that destroys, reloads or throws
 * still leaves its own step in the log, ahead of the steps it sets off.
 */
#include "tests/engine/TestProbe.h"

#include "engine/ComponentRegistry.h"

namespace kiln::test {

std::vector<std::string>& Probe::Log() {
  // Shared by all probes and kept when an engine ends, until a test clears it.
  static std::vector<std::string> log;
  return log;
}

void Probe::Register() {
  ComponentRegistry::Instance()
      .Register<Probe>("TestProbe")
      .Field("label", &Probe::label)
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("flag", &Probe::flag)
      .Field("big", &Probe::big)
      .Method("OnClick", &Probe::OnClick)
      .Method("OnSdkMessage", &Probe::OnSdkMessage)
      .Method("Tick", &Probe::Tick);
}

void Probe::Awake() {
  Record("Awake");
  if (awakeHook) awakeHook(*this);
  if (onAwake) onAwake(*this);
}
void Probe::OnEnable() {
  Record("OnEnable");
  if (onEnable) onEnable(*this);
}
void Probe::OnDisable() {
  Record("OnDisable");
  if (onDisable) onDisable(*this);
}
void Probe::Start() {
  Record("Start");
  if (onStart) onStart(*this);
}
void Probe::Update() {
  ++updates;
  // Frames are always counted but logged only on request.
  if (logFrames) Record("Update");
  if (onUpdate) onUpdate(*this);
}
void Probe::FixedUpdate() {
  ++fixedUpdates;
  if (logFrames) Record("FixedUpdate");
}
void Probe::LateUpdate() {
  ++lateUpdates;
  if (logFrames) Record("LateUpdate");
  if (onLateUpdate) onLateUpdate(*this);
}
void Probe::OnDestroy() {
  Record("OnDestroy");
  if (onDestroy) onDestroy(*this);
}

}  // namespace kiln::test
