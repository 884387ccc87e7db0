/*
 * Builds a zip archive from entries held in memory through libzip and returns an error text, empty
 * on success. The loop only queues the entries: zip_close does the compression and the writing, so
 * most disk errors surface there. Failures after the archive is open go through one helper that
 * drops the archive.
 */
#include "tools/pack/ZipWrite.h"

#include <zip.h>

#include "engine/ZipErrorText.h"

namespace Corvid::Pack {

namespace {
// 1980-01-01 00:00:00, the earliest time the format holds.
constexpr zip_uint16_t kDosTime = 0;
// The year since 1980 sits from bit 9 up, the month from bit 5 and the day in the low bits: 0, 1
// and 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Zip keeps the Unix mode in the upper 16 bits of the external attributes; 0100644 is a regular
// file with rw-r--r--.
constexpr zip_uint32_t kUnixFileMode = 0100644u << 16;
}  // namespace

std::string WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    return file.string() + ": cannot create the bundle: " + kiln::ZipErrorText(code);
  }
  // The text is copied before zip_discard, because zip_strerror points into the archive.
  auto fail = [&](const std::string& what) {
    std::string message = file.string() + ": " + what + ": " + zip_strerror(archive);
    zip_discard(archive);
    return message;
  };
  for (const ZipEntry& entry : entries) {
    // The buffers stay alive until zip_close, which reads them.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    if (!source) return fail("cannot add " + entry.name);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds, so a failed add has to free
      // it.
      zip_source_free(source);
      return fail("cannot add " + entry.name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kUnixFileMode) != 0 ||
        zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0)
      return fail("cannot set up " + entry.name);
  }
  // A failed zip_close leaves the archive open, so the helper can still read its error and discard
  // it.
  if (zip_close(archive) != 0) return fail("cannot write the bundle");
  return {};
}

}  // namespace Corvid::Pack
