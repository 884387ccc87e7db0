#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace Strata {

class UnpackTarget;

// An unpack archive: records back to back until the end of the file. A record is the bundle name and
// the file name (each a 7-bit variable-length byte count, low group first, then UTF-8), the CRC-32
// (4 bytes) and the size (8 bytes, signed), both little-endian, then `size` bytes of content.
struct UnpackRecord {
  std::string bundleName;
  std::string fileName;
  uint32_t crc = 0;
  int64_t size = 0;
};

class UnpackArchiveReader {
 public:
  enum class Step { Record, End, Fault };

  // False when the archive cannot be opened; error() says why.
  [[nodiscard]] bool Open(const std::filesystem::path& archive);
  void Close();

  // The next record's header; unread content of the one before is skipped. A header that runs past
  // the end, a negative size, content longer than what is left, or an unsafe file name is a Fault,
  // found before any of that record's content is used.
  [[nodiscard]] Step Next(UnpackRecord& record);
  // Up to `max` bytes of the current record's content; 0 once all of it has been read.
  size_t ReadContent(char* buffer, size_t max);
  // Writes the rest of the current record's content into the target (its folders created, no link
  // followed) in blocks of up to 4096 bytes, calling afterBlock with each block's length. The file is
  // replaced only when the content is whole and its CRC-32 equals the record's. Returns the fault, empty
  // on success.
  [[nodiscard]] std::string ExtractTo(UnpackTarget& target, const std::function<void(size_t)>& afterBlock = {});

  uint64_t position() const { return m_position; }
  uint64_t length() const { return m_length; }
  const std::string& error() const { return m_error; }

 private:
  bool ReadBytes(char* out, size_t count);
  bool ReadString(std::string_view what, std::string& out);
  Step Fault(std::string message);

  std::ifstream m_in;
  std::filesystem::path m_path;
  uint64_t m_length = 0;
  uint64_t m_position = 0;
  uint64_t m_contentLeft = 0;
  std::string m_currentFile;
  uint32_t m_currentCrc = 0;
  std::string m_error;
};

// Writes an archive whole or not at all: records go to a sibling temporary file that Close moves into place.
class UnpackArchiveWriter {
 public:
  ~UnpackArchiveWriter();
  [[nodiscard]] std::string Open(const std::filesystem::path& archive);
  // A record with the given content; the CRC and size are computed. Refuses unsafe file names.
  [[nodiscard]] std::string Add(std::string_view bundleName, std::string_view fileName, std::string_view content);
  // A record with the content of a file.
  [[nodiscard]] std::string AddFile(std::string_view bundleName, std::string_view fileName, const std::filesystem::path& source);
  [[nodiscard]] std::string Close();

 private:
  std::string WriteHeader(std::string_view bundleName, std::string_view fileName, uint32_t crc, int64_t size);

  std::ofstream m_out;
  std::filesystem::path m_path;
  std::filesystem::path m_temporary;
};

// The string encoding of the records, for writers of the format elsewhere.
void AppendArchiveString(std::string& out, std::string_view text);

}  // namespace Strata
