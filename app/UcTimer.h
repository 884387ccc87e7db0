#pragma once
#include <string>

#include "engine/Component.h"

// Calls a script function once, a set time after StartRecord.
class UcTimer : public kiln::Behaviour {
 public:
  bool mIsCounting = false;
  float mRecordTime = 0;
  float mCountTime = 8;
  std::string LuaFileName;  // the script table
  std::string LuaFuncName;  // its function

  void StartRecord();
  void StopRecord();
  void SetDelayTime(int seconds);
  void Update() override;
};
