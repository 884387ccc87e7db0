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
    engine->tasks().StopAll(this);
    engine->invokes().CancelAll(this);
    engine->UnregisterBehaviour(this);
  }
}

bool Behaviour::isActiveAndEnabled() const {
  return m_enabled && m_enableNotified && node() && node()->activeInHierarchy();
}

void Behaviour::Activate() {
  if (!m_awake) {
    ComponentRegistry::Instance().ApplyOverrides(*this);
    m_awake = true;
    Awake();
  }
  // Awake may have disabled the component or deactivated its node.
  if (m_enabled && !m_enableNotified && !destroyPending() && node()->activeInHierarchy()) NotifyEnabled(true);
}

void Behaviour::ActiveChanged(bool active) {
  if (active) {
    Activate();
  } else if (m_enableNotified) {
    NotifyEnabled(false);
    StopAllTasks();
  }
}

void Behaviour::TearDown() {
  if (m_enableNotified) NotifyEnabled(false);
  if (m_awake) OnDestroy();
  StopAllTasks();
  CancelInvoke();
}

void Behaviour::NotifyEnabled(bool on) {
  m_enableNotified = on;
  if (on)
    OnEnable();
  else
    OnDisable();
}

void Behaviour::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  if (!m_awake || !node() || !node()->activeInHierarchy()) return;
  if (enabled && !m_enableNotified) NotifyEnabled(true);
  if (!enabled && m_enableNotified) NotifyEnabled(false);
}

TaskId Behaviour::StartTask(Task task) { return Engine::Current()->tasks().Start(this, std::move(task)); }
void Behaviour::StopTask(TaskId id) { Engine::Current()->tasks().Stop(id); }
void Behaviour::StopAllTasks() {
  if (Engine* engine = Engine::Current()) engine->tasks().StopAll(this);
}

void Behaviour::Invoke(std::string_view method, double delay) {
  Engine::Current()->invokes().Add(this, method, delay, -1);
}
void Behaviour::InvokeRepeating(std::string_view method, double delay, double rate) {
  Engine::Current()->invokes().Add(this, method, delay, rate);
}
void Behaviour::CancelInvoke() {
  if (Engine* engine = Engine::Current()) engine->invokes().CancelAll(this);
}
void Behaviour::CancelInvoke(std::string_view method) { Engine::Current()->invokes().Cancel(this, method); }
bool Behaviour::IsInvoking(std::string_view method) const {
  return Engine::Current()->invokes().IsInvoking(this, method);
}

}  // namespace kiln
