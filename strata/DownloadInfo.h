#pragma once
#include <cstdint>
#include <limits>
#include <string>

namespace Strata {

// One file to fetch: where from, where to, and what it must be once there.
struct DownloadInfo {
  std::string url;
  std::string savePath;
  int64_t size = 0;   // expected length in bytes; 0 when unknown
  uint32_t crc = 0;   // expected CRC-32; 0 when not checked
};

// Totals of sizes for progress: held at the 64-bit limit instead of wrapping, whatever sizes scripts or
// servers give.
inline int64_t AddSizes(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace Strata
