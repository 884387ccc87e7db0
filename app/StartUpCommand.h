#pragma once
#include "base/ICommand.h"

namespace Corvid {

// Adds the progress overlay when wanted, registers the socket command and adds the managers in order.
class StartUpCommand : public ControllerCommand {
 public:
  void Execute(IMessage& message) override;
};

}  // namespace Corvid
