/*
 * Stateless helpers: most hand over to the CRC, MD5 and filesystem code, while FormatBytes and
 * GetPlatformName hold the rules of their own.
 */
#include "strata/Utility.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "base/Md5.h"
#include "engine/AppPackage.h"
#include "engine/Engine.h"
#include "strata/Crc32.h"

namespace Strata {

std::string Utility::FormatBytes(int64_t bytes) {
  if (bytes <= 0) return "0 B";
  struct Unit {
    int64_t size;
    const char* name;
  };
  // Must run from largest to smallest, since the first unit that fits is taken.
  static constexpr Unit kUnits[] = {{1073741824, "GB"}, {1048576, "MB"}, {1024, "KB"}, {1, "B"}};
  for (const Unit& unit : kUnits) {
    if (unit.size > bytes) continue;
    // There are always two decimals, so stripping zeros stops at the point: 1024 gives "1.00",
    // "1." and then "1 KB"; 1536 gives "1.5 KB". Rounding does not move to the next unit: 1048575
    // gives "1024 KB".
    std::string number = fmt::format("{:.2f}", static_cast<double>(bytes) / static_cast<double>(unit.size));
    // "##.##": no trailing zeros, no lone point.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    return number + " " + unit.name;
  }
  return "0 B";
}

uint32_t Utility::ComputeCRC32(std::istream& stream) { return Crc32OfStream(stream); }

uint32_t Utility::ComputeCRC32(const std::string& filename) { return Crc32OfFile(filename); }

std::string Utility::GetMD5(std::string_view input) { return Corvid::Md5Hex(input); }

// False also covers a path without a directory part and a failed creation, so it does not prove
// that the directory exists.
bool Utility::CreateDirectoryIfNecessary(const std::string& path) {
  const std::filesystem::path directory = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (directory.empty() || std::filesystem::exists(directory, ec)) return false;
  return std::filesystem::create_directories(directory, ec);
}

std::string Utility::GetPlatformName() {
  const kiln::Engine* engine = kiln::Engine::Current();
  const kiln::AppPackage* package = engine ? engine->package() : nullptr;
  if (!package) return unsupported;
  // Only these names get through, as the result becomes part of download addresses and selects the
  // local protocol.
  for (const char* known : {"Android", "Windows", "iOS", "WebGL"})
    if (package->platform == known) return known;
  return unsupported;
}

}  // namespace Strata
