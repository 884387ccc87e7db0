#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Strata {

// Where one unpacked file goes below a base folder (the data folder). Each directory part below the base
// is opened with openat and O_NOFOLLOW, one part at a time, and so are the file and its temporary sibling:
// a symbolic link planted below the base cannot lead a read or a write outside it.
class UnpackTarget {
 public:
  // `relative` is a "/"-separated relative name.
  UnpackTarget(std::filesystem::path base, std::string_view relative);
  // Removes a temporary file that was not committed.
  ~UnpackTarget();
  UnpackTarget(const UnpackTarget&) = delete;
  UnpackTarget& operator=(const UnpackTarget&) = delete;

  // Opens the directory part, creating the base and missing folders when `create` is set. Empty on
  // success, else the fault.
  [[nodiscard]] std::string Open(bool create);
  // True when the file is a regular file (not a link) of this size and CRC-32. Needs Open.
  [[nodiscard]] bool Holds(int64_t size, uint32_t crc) const;

  // Creates the temporary sibling (file name + ".unpack") empty; a stale one, or a link of that name,
  // is removed first. Needs Open.
  [[nodiscard]] std::string BeginWrite();
  [[nodiscard]] std::string Write(const char* data, size_t size);
  // Closes the temporary file and renames it over the file (a link of that name is replaced, not followed).
  [[nodiscard]] std::string Commit();
  // Closes and removes the temporary file.
  void Abandon();

  // base/relative, for messages.
  std::string shown() const;

 private:
  std::string Fault(const std::string& what, int err) const;

  std::filesystem::path m_base;
  std::string m_relative;
  std::vector<std::string> m_directories;
  std::string m_fileName;
  std::string m_temporary;
  int m_directory = -1;
  int m_out = -1;
};

}  // namespace Strata
