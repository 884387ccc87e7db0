#pragma once
#include <memory>
#include <utility>

#include "base/ICommand.h"
#include "net/ByteBuffer.h"

namespace Corvid {

// Hands a socket event to the scripts: "Network.OnSocket"(code, buffer).
class SocketCommand : public ControllerCommand {
 public:
  // The message body: the event code and the buffer.
  using Body = std::pair<int, std::shared_ptr<ByteBuffer>>;
  void Execute(IMessage& message) override;
};

}  // namespace Corvid
