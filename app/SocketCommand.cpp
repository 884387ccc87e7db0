/*
 * Forwards a message's code and buffer to a script function, ignoring other bodies.
 */
#include "app/SocketCommand.h"

#include "util/Util.h"

namespace Corvid {

void SocketCommand::Execute(IMessage& message) {
  // The pointer form of any_cast yields null on a type mismatch instead of throwing.
  const auto* body = std::any_cast<Body>(&message.Body());
  if (!body) return;
  Util::CallLuaMethod("Network", "OnSocket", body->first, body->second);
}

}  // namespace Corvid
