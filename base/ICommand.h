#pragma once
#include <functional>
#include <memory>

#include "base/IMessage.h"

namespace Corvid {

class ICommand {
 public:
  virtual ~ICommand() = default;
  virtual void Execute(IMessage& message) = 0;
};

// A command type: makes a fresh command for every message it handles.
using CommandType = std::function<std::unique_ptr<ICommand>()>;

template <class T>
CommandType CommandOf() {
  return [] { return std::make_unique<T>(); };
}

class ControllerCommand : public ICommand {
 public:
  void Execute(IMessage&) override {}
};

}  // namespace Corvid
