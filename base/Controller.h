#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/IController.h"
#include "engine/Object.h"

namespace Corvid {

// Dispatches named messages to a command type or, failing that, to the views registered for the name.
// Map operations are serialised; commands and views run outside the lock, on the sending thread.
class Controller : public IController {
 public:
  static Controller& Instance();

  void RegisterCommand(const std::string& name, CommandType type) override;
  void RegisterViewCommand(IView* view, const std::vector<std::string>& names) override;
  void ExecuteCommand(IMessage& message) override;
  void RemoveCommand(const std::string& name) override;
  void RemoveViewCommand(IView* view, const std::vector<std::string>& names) override;
  bool HasCommand(const std::string& name) override;
  // Forgets every command and view.
  void Clear();

 protected:
  Controller() { InitializeController(); }
  virtual void InitializeController();

 private:
  struct ViewEntry {
    IView* view;
    // Views that are engine objects may be destroyed while registered: such entries are skipped.
    kiln::Handle<kiln::Object> object;
    bool engineObject;
    std::vector<std::string> names;
  };
  void ForgetDestroyedViews();

  std::map<std::string, CommandType> m_commandMap;
  std::vector<ViewEntry> m_viewCmdMap;  // in registration order
  std::mutex m_syncRoot;

  static inline std::atomic<Controller*> m_instance{nullptr};
  static inline std::mutex m_staticSyncRoot;
};

}  // namespace Corvid
