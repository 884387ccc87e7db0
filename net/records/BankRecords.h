/*
 * Plain value records: bank entries kept wholly as text, and lottery settings as integers that
 * start at zero.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Corvid {

struct BankRecordInfo {
  std::string RecordTime;
  std::string RecordType;
  std::string RecordScore;
  std::string RecordUserID;
  std::string RecordServiceTake;
};

struct LotteryConfig {
  int32_t ItemIndex = 0;
  int32_t ItemType = 0;
  int32_t ItemQuota = 0;
};

}  // namespace Corvid
