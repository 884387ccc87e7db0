#include "base/Controller.h"

#include <algorithm>

#include "base/ProcessState.h"

namespace Corvid {

namespace {
// Commands and views registered for one engine (views are its objects) must not reach the next one.
[[maybe_unused]] const bool g_reset = ProcessState::OnEngineShutdown([] { Controller::Instance().Clear(); });
}  // namespace

Controller& Controller::Instance() {
  Controller* instance = m_instance.load(std::memory_order_acquire);
  if (!instance) {
    std::lock_guard lock(m_staticSyncRoot);
    instance = m_instance.load(std::memory_order_relaxed);
    if (!instance) {
      instance = new Controller();  // lives for the whole process
      m_instance.store(instance, std::memory_order_release);
    }
  }
  return *instance;
}

void Controller::InitializeController() {
  m_commandMap.clear();
  m_viewCmdMap.clear();
}

void Controller::Clear() {
  std::lock_guard lock(m_syncRoot);
  InitializeController();
}

void Controller::RegisterCommand(const std::string& name, CommandType type) {
  std::lock_guard lock(m_syncRoot);
  m_commandMap[name] = std::move(type);
}

void Controller::ForgetDestroyedViews() {
  std::erase_if(m_viewCmdMap, [](const ViewEntry& e) { return e.engineObject && !e.object; });
}

void Controller::RegisterViewCommand(IView* view, const std::vector<std::string>& names) {
  std::lock_guard lock(m_syncRoot);
  // A new view may sit at the address of a destroyed one: the old entry must not pass to it.
  ForgetDestroyedViews();
  auto it = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(), [view](auto& e) { return e.view == view; });
  if (it == m_viewCmdMap.end()) {
    auto* object = dynamic_cast<kiln::Object*>(view);
    m_viewCmdMap.push_back({view, kiln::Handle<kiln::Object>(object), object != nullptr, names});
    return;
  }
  for (const auto& name : names)
    if (std::find(it->names.begin(), it->names.end(), name) == it->names.end()) it->names.push_back(name);
}

void Controller::RemoveViewCommand(IView* view, const std::vector<std::string>& names) {
  std::lock_guard lock(m_syncRoot);
  ForgetDestroyedViews();
  auto it = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(), [view](auto& e) { return e.view == view; });
  if (it == m_viewCmdMap.end()) return;
  for (const auto& name : names) std::erase(it->names, name);
}

bool Controller::HasCommand(const std::string& name) {
  std::lock_guard lock(m_syncRoot);
  return m_commandMap.count(name) > 0;
}

void Controller::RemoveCommand(const std::string& name) {
  std::lock_guard lock(m_syncRoot);
  m_commandMap.erase(name);
}

void Controller::ExecuteCommand(IMessage& message) {
  CommandType type;
  // Copies: the map may change on another thread while the views run.
  std::vector<ViewEntry> views;
  {
    std::lock_guard lock(m_syncRoot);
    if (auto it = m_commandMap.find(message.Name()); it != m_commandMap.end()) {
      type = it->second;
    } else {
      for (const auto& entry : m_viewCmdMap)
        if (std::find(entry.names.begin(), entry.names.end(), message.Name()) != entry.names.end())
          views.push_back({entry.view, entry.object, entry.engineObject, {}});
    }
  }
  if (type) {
    if (auto command = type()) command->Execute(message);
    return;
  }
  for (const ViewEntry& entry : views) {
    // A registered engine object that has since been destroyed gets nothing.
    if (entry.engineObject && !entry.object) continue;
    entry.view->OnMessage(message);
  }
}

}  // namespace Corvid
