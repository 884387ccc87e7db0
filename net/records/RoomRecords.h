/*
 * Plain value records for a room's users and for a ranking list, with the status codes a room user
 * can have; numbers start at zero and text empty.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Corvid {

enum UserStatus : uint8_t {
  US_NULL = 0,
  US_FREE = 1,
  US_SIT = 2,
  US_READY = 3,
  US_LOOKON = 4,
  US_PLAYING = 5,
  US_OFFLINE = 6,
};

struct RoomUserInfo {
  std::string NickName;
  std::string UnderWrite;
  uint32_t dwGameID = 0;
  uint32_t dwUserID = 0;
  uint16_t wFaceID = 0;
  uint32_t dwCustomID = 0;
  uint8_t cbGender = 0;
  uint8_t cbMemberOrder = 0;
  uint16_t wTableID = 0;
  uint16_t wChairID = 0;
  uint8_t cbUserStatus = US_NULL;  // a UserStatus value
  int64_t lScore = 0;
  int64_t lIngot = 0;
  double dBeans = 0;
  // These counts are unsigned: convert before subtracting, since 3 - 5 wraps to 4294967294.
  uint32_t dwWinCount = 0;
  uint32_t dwLostCount = 0;
  uint32_t dwDrawCount = 0;
  uint32_t dwFleeCount = 0;
  uint32_t dwExperience = 0;
  int64_t lIntegralCount = 0;
  uint32_t dwAgentID = 0;
};

// The fields are all text, so comparing Score directly orders "10" before "9".
struct RankUserInfo {
  std::string NickName;
  std::string RankNum;
  std::string Diamond;
  std::string UserID;
  std::string Score;
  std::string SystemFaceID;
  std::string CustomFaceID;
};

}  // namespace Corvid
