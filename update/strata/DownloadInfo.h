#pragma once
#include <cstdint>
#include <string>

namespace Strata {

// One file to fetch: where from, where to, and what it must be once there.
struct DownloadInfo {
  std::string url;
  std::string savePath;
  int64_t size = 0;   // expected length in bytes; 0 when unknown
  uint32_t crc = 0;   // expected CRC-32; 0 when not checked
};

}  // namespace Strata
