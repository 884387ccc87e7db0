#pragma once
#include <cstdint>
#include <string>

#include "engine/Object.h"

namespace Corvid {

// The user's data as a chain of three records, each extending the previous. Byte fields hold raw bytes.
struct SUserBankInfo {
  int64_t lUserScore = 0;
  int64_t lUserIngot = 0;
  int64_t lUserInsure = 0;  // banked score
  double dUserBeans = 0;
};

struct SUserBaseInfo : SUserBankInfo {
  std::string szAccount;
  std::string szNickName;
  std::string szUnderWrite;  // signature
  uint16_t wFaceID = 0;
  uint8_t cbGender = 0;
  uint32_t dwCustomID = 0;                        // custom avatar id
  kiln::Handle<kiln::Object> dwCustomHeadTexture;  // the loaded custom avatar texture
  uint32_t dwUserID = 0;
  uint32_t dwGameID = 0;
  uint32_t dwLoveLiness = 0;
  std::string szMobilePhone;
  uint16_t wCurrLevelID = 0;
  uint32_t dwExperience = 0;
  uint32_t dwUpgradeExperience = 0;
  int64_t lUpgradeRewardGold = 0;
  int64_t lUpgradeRewardIngot = 0;
};

struct SUserDetailInfo : SUserBaseInfo {
  std::string szAccountBytes;
  std::string szDynamicPass;
  std::string szPassword;
  uint8_t cbInsureEnabled = 0;
  std::string szMachineID;
  uint16_t wTableID = 0;
  uint16_t wChairID = 0;
};

}  // namespace Corvid
