#pragma once
#include <string>
#include <utility>

#include "app/ICommand.h"

namespace Corvid {

// Hands a socket event to the scripts: "Network.OnSocket"(code, buffer).
class SocketCommand : public ControllerCommand {
 public:
  // The message body: the event code and the received bytes.
  using Body = std::pair<int, std::string>;
  void Execute(IMessage& message) override;
};

}  // namespace Corvid
