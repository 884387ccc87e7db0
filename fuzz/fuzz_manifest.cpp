// Manifests, version files and the packaged settings come from the update server or the app package;
// unpack archives from the server: any bytes must read or be refused with an error, losing nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/Debug.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PlayerSettings.h"
#include "strata/UnpackArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Debug::EnableLog = false;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Strata::Manifest manifest("hall");
  if (manifest.Parse(text).empty()) {
    // A manifest that read well answers every lookup of its own keys, and its sizes add up in range.
    int64_t total = 0;
    for (const auto& bundle : manifest.bundles()) {
      if (!manifest.Contains(bundle.name)) __builtin_trap();
      if (bundle.size < 0 || __builtin_add_overflow(total, bundle.size, &total)) __builtin_trap();
      (void)manifest.GetDependencies(&bundle);
    }
  } else if (!manifest.bundles().empty()) {
    __builtin_trap();  // a refused text changed the manifest
  }
  Strata::ManifestVersion version;
  (void)Strata::ManifestVersion::Parse(text, version);
  Strata::PlayerSettings settings;
  (void)Strata::PlayerSettings::Parse(text, settings);

  static const std::string path = "/tmp/fuzz_manifest." + std::to_string(getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Strata::UnpackArchiveReader reader;
  if (reader.Open(path)) {
    Strata::UnpackRecord record;
    char buffer[4096];
    for (int i = 0; i < 64 && reader.Next(record) == Strata::UnpackArchiveReader::Step::Record; ++i)
      while (reader.ReadContent(buffer, sizeof buffer) > 0) {
      }
  }
  return 0;
}
