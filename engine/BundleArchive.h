#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AssetType.h"

struct zip;

namespace kiln::detail {

// The bytes that libzip reads as the whole archive.
struct ArchiveWindow {
  uint64_t start = 0;
  uint64_t length = 0;
};

struct [[nodiscard]] LocateResult {
  ArchiveWindow window;
  std::string error;  // empty on success
};

// Reads n bytes at pos; false when they are not all there.
using ReadAt = std::function<bool(uint64_t pos, unsigned char* out, size_t n)>;

// Finds the end of the zip archive that starts `offset` bytes into a source of `size` bytes, walking its
// records from the front: the archive may be followed by other data (more archives in one file), so its end
// record cannot be searched for from the end of the file. Offsets inside the archive may count from its own
// start (an archive appended to other data) or from the start of the file (an adjusted one); the window
// says which.
LocateResult LocateArchive(const ReadAt& read, uint64_t size, uint64_t offset);

// An opened bundle archive: its asset entries and their bytes. Reads may come from the frame thread and the
// bundle worker at once; the libzip handle is guarded.
class BundleArchive {
 public:
  struct Entry {
    std::string path;  // the full asset path, as stored
    std::string name;  // the file name without its extension, as engines name assets
    AssetType type = AssetType::Other;
    uint64_t index = 0;  // in the zip directory
  };
  struct [[nodiscard]] Opened {
    std::shared_ptr<BundleArchive> archive;
    std::string error;  // empty on success
  };
  struct [[nodiscard]] Found {
    const Entry* entry = nullptr;
    std::string error;
  };
  struct [[nodiscard]] Bytes {
    std::string bytes;
    std::string error;
  };

  static Opened Open(const std::filesystem::path& file, uint64_t offset);
  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  // Asset entries in archive order (folders left out); the first is the bundle's main asset.
  const std::vector<Entry>& entries() const { return m_entries; }
  // By full path, by file name or by file name without extension, case-insensitively, in that order of
  // preference; among entries of one name the first that loads as the type.
  Found Find(std::string_view name, AssetType type) const;
  Bytes Read(const Entry& entry);

 private:
  BundleArchive() = default;
  std::vector<Entry> m_entries;
  std::unordered_map<std::string, std::vector<size_t>> m_byPath, m_byFile, m_byName;
  std::mutex m_mutex;
  zip* m_zip = nullptr;
};

// Why an entry name may not be used, or empty: names are relative paths that stay inside the bundle.
std::string EntryNameProblem(std::string_view name);

}  // namespace kiln::detail
