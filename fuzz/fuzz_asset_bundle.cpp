// Bundle files come from the network: any bytes at any offset must be located and opened as an archive,
// or refused with an error, never read past their end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/BundleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the offset; the rest is the file.
  const uint64_t offset = data[0] % 64;
  const uint8_t* file = data + 1;
  const size_t length = size - 1;
  auto read = [&](uint64_t pos, unsigned char* out, size_t n) {
    if (pos > length || n > length - pos) return false;
    std::memcpy(out, file + pos, n);
    return true;
  };
  const kiln::detail::LocateResult located = kiln::detail::LocateArchive(read, length, offset);
  if (!located.error.empty()) return 0;
  if (located.window.start > length || located.window.length > length - located.window.start) __builtin_trap();

  // Whatever was located must open or be refused cleanly, and every entry must read or fail alone.
  static const std::string path = "/tmp/fuzz_asset_bundle." + std::to_string(getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file, 1, length, f);
    std::fclose(f);
  }
  auto opened = kiln::detail::BundleArchive::Open(path, offset);
  if (opened.archive)
    for (const auto& entry : opened.archive->entries()) (void)opened.archive->Read(entry);
  return 0;
}
