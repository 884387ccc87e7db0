#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Strata {

// The small file beside a manifest: enough to tell from a few bytes whether the manifest changed.
struct ManifestVersion {
  uint32_t crc = 0;  // CRC-32 of the manifest file
  int64_t size = 0;  // the manifest file's length; carried, not checked
  int32_t version = 0;
  std::string appVersion;

  // A missing file gives all members 0 or empty, so any fetched version compares as newer. A damaged
  // one is logged and deleted (the next check fetches it again); the members read before the fault
  // are kept.
  static ManifestVersion Load(const std::filesystem::path& filename);
  // From JSON text; returns the fault, empty when the text is good; out keeps what was read before it.
  [[nodiscard]] static std::string Parse(std::string_view json, ManifestVersion& out);

  // Writes the file whole or not at all (through a sibling temporary file); returns the fault or empty.
  [[nodiscard]] std::string Save(const std::filesystem::path& filename) const;
  std::string ToJson() const;

  bool operator==(const ManifestVersion&) const = default;
};

}  // namespace Strata
