/*
 * Drives a behaviour through its life cycle and hands its tasks and delayed calls to the current
 * engine's schedulers. Activate applies field overrides, runs Awake once and then sends the first
 * enable; ActiveChanged and SetEnabled pass on later changes of the node and the flag, and
 * TearDown ends it all. m_enabled holds what was asked for and m_enableNotified what the component
 * was last told; comparing them makes OnEnable and OnDisable alternate.
 */
#include "engine/Component.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/InvokeScheduler.h"
#include "engine/Node.h"
#include "engine/TaskScheduler.h"

namespace kiln {

Transform* Component::transform() const { return m_node ? m_node->transform() : nullptr; }

Behaviour::~Behaviour() {
  if (Engine* engine = Engine::Current()) {
    StopAllTasks();
    CancelInvoke();
    engine->UnregisterBehaviour(this);
  }
}

bool Behaviour::isActiveAndEnabled() const {
  return m_enabled && m_enableNotified && node() && node()->activeInHierarchy();
}

void Behaviour::Activate() {
  if (m_tornDown) return;
  if (!m_awake) {
    ComponentRegistry::Instance().ApplyOverrides(*this);
    // Set before the call, so a re-entrant Activate cannot run Awake twice.
    m_awake = true;
    Awake();
  }
  // Awake may have disabled the component or deactivated its node.
  if (m_enabled && !m_enableNotified && !destroyPending() && node()->activeInHierarchy()) NotifyEnabled(true);
}

namespace {
// A step that throws must not skip the bookkeeping after it.
template <class F>
void Step(F&& f) {
  if (Engine* engine = Engine::Current())
    engine->Guarded(std::forward<F>(f));
  else
    f();
}
}  // namespace

void Behaviour::ActiveChanged(bool active) {
  if (active) {
    Activate();
  } else if (m_enableNotified) {
    Step([this] { NotifyEnabled(false); });
    // After OnDisable, so tasks it started end too. Delayed calls stay scheduled through a
    // deactivation.
    StopAllTasks();
  }
}

void Behaviour::TearDown() {
  if (m_enableNotified) Step([this] { NotifyEnabled(false); });
  if (m_awake) Step([this] { OnDestroy(); });
  StopAllTasks();
  CancelInvoke();
}

void Behaviour::NotifyEnabled(bool on) {
  // Set before the callback: a SetEnabled(false) inside OnEnable then sees the component as on and
  // sends OnDisable at once.
  m_enableNotified = on;
  if (on)
    OnEnable();
  else
    OnDisable();
}

void Behaviour::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  // Kept even when the next line returns: a component enabled under an inactive node gets its
  // OnEnable from Activate once the node is active.
  m_enabled = enabled;
  if (!m_awake || m_tornDown || !node() || !node()->activeInHierarchy()) return;
  if (enabled && !m_enableNotified) NotifyEnabled(true);
  if (!enabled && m_enableNotified) NotifyEnabled(false);
}

TaskId Behaviour::StartTask(Task task) {
  m_hadTasks = true;
  return Engine::Current()->tasks().Start(this, std::move(task));
}
void Behaviour::StopTask(TaskId id) { Engine::Current()->tasks().Stop(id); }
void Behaviour::StopAllTasks() {
  if (Engine* engine = Engine::Current(); engine && m_hadTasks) engine->tasks().StopAll(this);
}

// A destroyed component schedules nothing: the call could never run.
void Behaviour::Invoke(std::string_view method, double delay) {
  if (m_tornDown) return;
  m_hadInvokes = true;
  Engine::Current()->invokes().Add(this, method, delay, -1);
}
void Behaviour::InvokeRepeating(std::string_view method, double delay, double rate) {
  if (m_tornDown) return;
  m_hadInvokes = true;
  Engine::Current()->invokes().Add(this, method, delay, rate);
}
void Behaviour::CancelInvoke() {
  if (Engine* engine = Engine::Current(); engine && m_hadInvokes) engine->invokes().CancelAll(this);
}
void Behaviour::CancelInvoke(std::string_view method) { Engine::Current()->invokes().Cancel(this, method); }
bool Behaviour::IsInvoking(std::string_view method) const {
  return Engine::Current()->invokes().IsInvoking(this, method);
}

}  // namespace kiln
