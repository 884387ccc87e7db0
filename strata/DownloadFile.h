#pragma once
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace Strata {

// A download's save file while a transfer writes it, block by block. While the file grows from empty the
// CRC-32 of what it holds is kept, so a finished file need not be read again to be checked.
class DownloadFile {
 public:
  // Opens the existing file to write from `offset`, keeping what is before it.
  bool Open(const std::string& path, int64_t offset);
  // Empties the file and writes it from the start.
  bool Restart();
  // False when the file cannot be written.
  bool Write(const char* data, size_t size);
  // False when a write failed.
  bool Close();
  bool isOpen() const { return m_out.is_open(); }
  // The CRC-32 of the whole file, when all of it was written here.
  std::optional<uint32_t> crc() const;

 private:
  std::string m_path;
  std::fstream m_out;
  bool m_fromStart = false;
  int64_t m_written = 0;
  uint32_t m_crc = 0;
};

}  // namespace Strata
