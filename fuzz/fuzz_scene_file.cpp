// Scene and node-template files come from app packages and downloaded bundles: any bytes must give a
// description or one std::runtime_error, never a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/ComponentRegistry.h"
#include "engine/SceneFile.h"

namespace {

struct FuzzComponent : kiln::Component {
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
};

// A registered type so inputs can reach the component and field checks.
const bool registered = [] {
  kiln::ComponentRegistry::Instance()
      .Register<FuzzComponent>("Probe")
      .Field("count", &FuzzComponent::count)
      .Field("speed", &FuzzComponent::speed)
      .Field("flag", &FuzzComponent::flag)
      .Field("label", &FuzzComponent::label);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    kiln::ParseSceneFile(text, "fuzz.kiln");
  } catch (const std::runtime_error&) {
  }
  try {
    kiln::ParseNodeTemplate(text, "fuzz.prefab");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
