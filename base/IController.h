/*
 * Sets the contract for binding names to command factories or views and for running a message
 * passed by reference, so that callers such as Facade need no concrete controller type.
 */
#pragma once
#include <string>
#include <vector>

#include "base/ICommand.h"
#include "base/IView.h"

namespace Corvid {

class IController {
 public:
  virtual ~IController() = default;
  virtual void RegisterCommand(const std::string& name, CommandType type) = 0;
  virtual void RegisterViewCommand(IView* view, const std::vector<std::string>& names) = 0;
  virtual void ExecuteCommand(IMessage& message) = 0;
  virtual void RemoveCommand(const std::string& name) = 0;
  virtual void RemoveViewCommand(IView* view, const std::vector<std::string>& names) = 0;
  virtual bool HasCommand(const std::string& name) = 0;
};

}  // namespace Corvid
