#pragma once
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace Strata {

// A download's save file while a transfer writes it: the blocks are gathered and written in larger
// pieces (one system call per piece, not per block), and while the file grows from empty the CRC-32 of
// what it holds is kept, so a finished file need not be read again to be checked.
class DownloadFile {
 public:
  // Opens the existing file to write from `offset`, keeping what is before it.
  bool Open(const std::string& path, int64_t offset);
  // Empties the file and writes it from the start.
  bool Restart();
  // False when the file cannot be written.
  bool Write(const char* data, size_t size);
  // Writes what is gathered and closes; false when a write failed.
  bool Close();
  bool isOpen() const { return m_out.is_open(); }
  // The CRC-32 of the whole file, when all of it was written here.
  std::optional<uint32_t> crc() const;

 private:
  bool Flush();

  std::string m_path;
  std::fstream m_out;
  std::string m_pending;
  bool m_fromStart = false;
  int64_t m_written = 0;
  uint32_t m_crc = 0;
};

}  // namespace Strata
