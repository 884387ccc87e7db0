#pragma once
#include "base/Facade.h"

namespace Corvid {

class AppFacade : public Facade {
 public:
  static AppFacade& Instance();
  void InitFramework() override;
  // Sends "StartUp" once an engine; the command is removed afterwards, so a later start finds none.
  void StartUp();

 private:
  AppFacade() = default;
};

}  // namespace Corvid
