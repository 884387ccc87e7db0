#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace Strata {

// Small helpers of the package: sizes for people, hashes, directories, the platform's name.
class Utility {
 public:
  static constexpr const char* buildPath = "Bundles";
  static constexpr const char* unsupported = "Unsupported";

  // "0 B" for 0 and below; else the largest of GB, MB, KB, B not above the value, two decimals at most
  // ("512 B", "1.5 KB", "1.43 MB").
  static std::string FormatBytes(int64_t bytes);
  // CRC-32 (as zlib computes it) of the rest of a stream, or of a file (0 when it does not exist).
  static uint32_t ComputeCRC32(std::istream& stream);
  static uint32_t ComputeCRC32(const std::string& filename);
  // MD5 of the UTF-8 bytes, lower-case hex.
  static std::string GetMD5(std::string_view input);
  // Creates the directory part of the path when it is missing; true when it created one.
  static bool CreateDirectoryIfNecessary(const std::string& path);
  // The platform the app package stands for: "Android", "Windows", "iOS", "WebGL", else "Unsupported".
  static std::string GetPlatformName();
};

}  // namespace Strata
