#include "strata/DownloadFile.h"

#include "strata/Crc32.h"

namespace Strata {

bool DownloadFile::Open(const std::string& path, int64_t offset) {
  m_path = path;
  m_out.open(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!m_out) return false;
  m_out.seekp(offset);
  m_fromStart = offset == 0;
  m_written = 0;
  m_crc = 0;
  return true;
}

bool DownloadFile::Restart() {
  m_out.close();
  m_out.open(m_path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  m_fromStart = true;
  m_written = 0;
  m_crc = 0;
  return static_cast<bool>(m_out);
}

bool DownloadFile::Write(const char* data, size_t size) {
  if (!m_out.write(data, static_cast<std::streamsize>(size))) return false;
  if (m_fromStart) m_crc = Crc32(std::string_view(data, size), m_crc);
  m_written += static_cast<int64_t>(size);
  return true;
}

bool DownloadFile::Close() {
  if (!m_out.is_open()) return true;
  m_out.close();
  return !m_out.fail();
}

std::optional<uint32_t> DownloadFile::crc() const {
  // Written from the start over a file that held at most one byte (the resume rule): nothing else is in it.
  if (!m_fromStart || m_written == 0) return std::nullopt;
  return m_crc;
}

}  // namespace Strata
