/*
 * Lets an object receive messages by reference through a single call.
 */
#pragma once
#include "base/IMessage.h"

namespace Corvid {

class IView {
 public:
  virtual ~IView() = default;
  virtual void OnMessage(IMessage& message) = 0;
};

}  // namespace Corvid
