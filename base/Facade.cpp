/*
 * Keeps one process-wide table of named managers and passes command calls on to a controller. The
 * table, the cached host node and the version counter are static, so all facades share them, while
 * each facade holds its own controller pointer. That pointer has to be set, normally by
 * InitFramework, before any command method runs, since they dereference it directly.
 */
#include "base/Facade.h"

#include "base/Controller.h"
#include "base/Debug.h"
#include "base/Message.h"
#include "base/ProcessState.h"
#include "engine/Component.h"
#include "engine/Engine.h"

namespace Corvid {

kiln::Handle<kiln::Node> Facade::m_GameManager;
std::map<std::string, kiln::Handle<kiln::Object>> Facade::m_Managers;
uint64_t Facade::m_ManagersVersion = 0;

namespace {
// The managers and their host belong to the engine that made them.
[[maybe_unused]] const bool g_reset = ProcessState::OnEngineShutdown([] { Facade::ForgetManagers(); });
}  // namespace

// The version only grows: a caller that kept a manager under an older one looks it up again.
void Facade::ForgetManagers() {
  m_GameManager.reset();
  m_Managers.clear();
  ++m_ManagersVersion;
}

void Facade::InitFramework() {
  // A pointer that is already set stays, so repeated calls change nothing.
  if (!m_controller) m_controller = &Controller::Instance();
}

void Facade::RegisterCommand(const std::string& name, CommandType type) { m_controller->RegisterCommand(name, std::move(type)); }
void Facade::RemoveCommand(const std::string& name) { m_controller->RemoveCommand(name); }
bool Facade::HasCommand(const std::string& name) { return m_controller->HasCommand(name); }

void Facade::RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names) {
  for (const auto& name : names) RegisterCommand(name, type);
}

void Facade::RemoveMultiCommand(const std::vector<std::string>& names) {
  for (const auto& name : names) RemoveCommand(name);
}

void Facade::SendMessageCommand(const std::string& name, std::any body) {
  // The message lives only for this call, so a handler must not keep a reference to it.
  Message message(name, std::move(body));
  m_controller->ExecuteCommand(message);
}

void Facade::AddManager(const std::string& name, kiln::Object* manager) {
  if (m_Managers.count(name)) return;
  m_Managers[name] = kiln::Handle<kiln::Object>(manager);
  // A taken name returned earlier, so the version moves only when the table really changed.
  ++m_ManagersVersion;
}

void Facade::RemoveManager(const std::string& name) {
  auto it = m_Managers.find(name);
  if (it == m_Managers.end()) return;
  // Only a live Behaviour is destroyed; any other object just loses its entry.
  if (auto* behaviour = dynamic_cast<kiln::Behaviour*>(it->second.get())) kiln::Destroy(behaviour);
  m_Managers.erase(it);
  ++m_ManagersVersion;
}

kiln::Node* Facade::AppGameManager() {
  // A failed search leaves the handle empty, so the next call searches again.
  if (!m_GameManager) {
    kiln::Engine* engine = kiln::Engine::Current();
    m_GameManager = engine ? engine->Find("GameManager") : nullptr;
  }
  return m_GameManager.get();
}

void Facade::LogMissingHost(const std::string& name) {
  Debug::LogError("AddManager " + name + ": no active node \"GameManager\" in the loaded scenes");
}

}  // namespace Corvid
