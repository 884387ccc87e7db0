/*
 * Lets messages reach a view without knowing its class.
 */
#pragma once
#include "app/IMessage.h"

namespace Corvid {

class IView {
 public:
  virtual ~IView() = default;
  virtual void OnMessage(IMessage& message) = 0;
};

}  // namespace Corvid
