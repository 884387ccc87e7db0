// Material entries and clip lists come from downloaded bundles and scene files: any bytes must give a
// result or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/AnimationClip.h"
#include "engine/EncodedAsset.h"
#include "engine/MaterialFile.h"
#include "engine/ShaderLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kiln::ShaderLibrary shaders;
  static kiln::EncodedAsset texture("t", kiln::AssetType::Texture, "Assets/t.png", "png");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto material = kiln::ParseMaterialFile(
      text, "fuzz", &shaders,
      [](std::string_view path, std::string& why) -> kiln::Object* {
        if (path == "Assets/t.png") return &texture;
        why = "no such texture";
        return nullptr;
      },
      error);
  if (!material && error.empty()) __builtin_trap();
  (void)kiln::ParseClipList(text);
  return 0;
}
