/*
 * Plain value records for a friend's profile with status and seat, and for a friend request;
 * numbers start at zero and strings empty.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Corvid {

struct ClientFriendInfo {
  uint32_t dwUserID = 0;
  uint32_t dwGameID = 0;
  std::string szNickName;
  uint32_t dwFaceID = 0;
  uint32_t dwCustomID = 0;
  uint8_t cbGender = 0;
  uint16_t wMemberOrder = 0;
  uint16_t wGrowLevel = 0;
  std::string szUnderWrite;
  std::string szCompellation;
  std::string szPhoneMode;
  uint8_t cbGroupID = 0;
  uint8_t cbMainStatus = 0;
  uint8_t cbGameStatus = 0;
  uint16_t wKindID = 0;
  uint16_t wServerID = 0;
  uint16_t wTableID = 0;
  uint16_t wChairID = 0;
  std::string szServerName;
};

struct AddFriendInfo {
  uint32_t dwRequestID = 0;
  // One byte wide like ClientFriendInfo::cbGroupID, so group ids above 255 do not fit.
  uint8_t cbGroupID = 0;
  std::string szNickName;
};

}  // namespace Corvid
