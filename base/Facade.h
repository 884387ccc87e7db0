#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/IController.h"
#include "engine/Node.h"
#include "engine/Object.h"

namespace Corvid {

// Owns the registry of named managers (shared by all facades) and forwards commands to the controller.
class Facade {
 public:
  virtual ~Facade() = default;

  virtual void InitFramework();
  virtual void RegisterCommand(const std::string& name, CommandType type);
  virtual void RemoveCommand(const std::string& name);
  virtual bool HasCommand(const std::string& name);

  void RegisterMultiCommand(const CommandType& type, const std::vector<std::string>& names);
  void RemoveMultiCommand(const std::vector<std::string>& names);
  // Runs the message's command or views synchronously on the calling thread.
  void SendMessageCommand(const std::string& name, std::any body = {});

  // Registers the object when the name is free; a taken name is left unchanged.
  void AddManager(const std::string& name, kiln::Object* manager);
  // Adds a new T to the host node (its creation step runs at once) and registers it, when the name is free.
  template <class T>
  void AddManager(const std::string& name) {
    if (m_Managers.count(name)) return;
    kiln::Node* host = AppGameManager();
    if (!host) {
      LogMissingHost(name);
      return;
    }
    // Registered before the add so that a manager's creation step can already find itself.
    T* manager = new T();
    m_Managers[name] = kiln::Handle<kiln::Object>(manager);
    ++m_ManagersVersion;
    host->AddComponent(std::unique_ptr<kiln::Component>(manager));
  }
  // The manager under the name, or null when none (or a destroyed one) is registered.
  template <class T>
  static T* GetManager(const std::string& name) {
    auto it = m_Managers.find(name);
    return it == m_Managers.end() ? nullptr : dynamic_cast<T*>(it->second.get());
  }
  void RemoveManager(const std::string& name);
  // Forgets every manager and the host node without destroying them (their engine is gone).
  static void ForgetManagers();
  // Changes whenever a name is registered or removed: a caller that keeps what GetManager found may keep
  // it while this stays the same (and the object lives).
  static uint64_t ManagersVersion() { return m_ManagersVersion; }

  // The host node "GameManager": found on first use among the loaded scenes' active nodes, then kept.
  kiln::Node* AppGameManager();

 protected:
  IController* m_controller = nullptr;

 private:
  static void LogMissingHost(const std::string& name);
  static kiln::Handle<kiln::Node> m_GameManager;
  static std::map<std::string, kiln::Handle<kiln::Object>> m_Managers;
  static uint64_t m_ManagersVersion;
};

}  // namespace Corvid
