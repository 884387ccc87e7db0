// The game configuration comes from the update server and string tables from downloaded bundles: any bytes
// must be applied or refused with one error, and a format text with any arguments must format or throw.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "services/LocalizationManager.h"
#include "update/GameConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Debug::EnableLog = false;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Corvid::GameConfig::Apply(text);
  } catch (const std::runtime_error&) {
  }
  try {
    (void)Corvid::GameConfig::SelfUrls(text);
  } catch (const std::runtime_error&) {
  }

  Corvid::StringTable table;
  if (!Corvid::LocalizationManager::ParseString(text, table) && !table.empty()) __builtin_trap();
  std::string out;
  try {
    Corvid::AppendComposite(out, text, {std::string("x"), int64_t{12}, 3.5, true});
  } catch (const Corvid::ScriptError&) {
  }
  return 0;
}
