// Archives handed to ZipUtil may come from anywhere: any bytes must unpack inside the target or be refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/Debug.h"
#include "update/ZipUtil.h"

// libzip 1.7 leaks a little inside zip_fopen_index_encrypted when it refuses an entry; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:zip_fopen_index_encrypted\nleak:libzip.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Debug::EnableLog = false;
  namespace fs = std::filesystem;
  static const fs::path root = fs::temp_directory_path() / ("fuzz_zip_unpack." + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "target", ec);
  const fs::path archive = root / "in.zip";
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  (void)ZipUtil::UnzipFile(archive.string(), (root / "target/").string());
  // Nothing may land beside the target.
  for (const auto& entry : fs::directory_iterator(root, ec))
    if (entry.path().filename() != "target" && entry.path().filename() != "in.zip") __builtin_trap();
  return 0;
}
