/*
 * Binds the static helpers of Utility for Lua as Strata.Utility; there is no constructor, so
 * scripts call them on the class itself.
 */
#include <cstdint>
#include <string>

#include "script/lua/LuaBind.h"
#include "strata/StrataBindings.h"
#include "strata/Utility.h"

namespace Strata {

void BindUtilityClasses(lua_State* L) {
  // The two constants are copied into std::string on each read, so scripts get values and cannot
  // assign to them.
  LuaBind::Class<Utility>(L, "Strata.Utility")
      .Static("GetPlatformName", &Utility::GetPlatformName)
      .Static("FormatBytes", [](int64_t bytes) { return Utility::FormatBytes(bytes); })
      .Static("ComputeCRC32", [](const std::string& filename) { return Utility::ComputeCRC32(filename); })
      .Static("GetMD5", [](const std::string& input) { return Utility::GetMD5(input); })
      .Static("CreateDirectoryIfNecessary", &Utility::CreateDirectoryIfNecessary)
      .StaticReadOnly("buildPath", [] { return std::string(Utility::buildPath); })
      .StaticReadOnly("unsupported", [] { return std::string(Utility::unsupported); });
}

}  // namespace Strata
