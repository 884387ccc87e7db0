// Pictures come from downloaded bundles: any bytes must decode or be refused with a reason, never crash,
// and what decodes must be a picture of the size it claims.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = kiln::DecodeImage(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (image ? !image->valid() : error.empty()) __builtin_trap();
  return 0;
}
