/*
 * Reads and writes the archive format, the reader checking each header before its content is used
 * and the writer building the archive in a temporary file. Reading goes from Open to Next for each
 * header, then ReadContent or ExtractTo for the content; m_position and m_contentLeft track where
 * the stream stands, so that Next can skip what was left unread. Writing goes from Open through
 * Add or AddFile to Close, which renames the temporary file to the final path. The writer and
 * ExtractTo report a fault as a text that is empty on success.
 */
#include "strata/UnpackArchive.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "strata/Crc32.h"
#include "strata/FileNames.h"
#include "strata/UnpackTarget.h"

namespace Strata {

namespace {

// Also the step at which afterBlock runs, so UnpackBinary throttles and updates its progress at
// least once every 4096 bytes.
constexpr size_t kBlock = 4096;

void AppendLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

uint64_t ReadLittle(const char* p, int bytes) {
  uint64_t value = 0;
  // char may be signed, so without the unsigned cast a byte of 0x80 or more would set all the
  // higher bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return value;
}

}  // namespace

void AppendArchiveString(std::string& out, std::string_view text) {
  uint64_t n = text.size();
  do {
    // Seven bits a byte, the top bit marking that more follow: 300 becomes 0xAC 0x02. The do loop
    // makes an empty text still write one length byte, 0.
    unsigned char byte = n & 0x7f;
    n >>= 7;
    if (n) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (n);
  out.append(text);
}

bool UnpackArchiveReader::Open(const std::filesystem::path& archive) {
  Close();
  m_path = archive;
  m_error.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archive, ec)) {
    m_error = "File not found.";
    return false;
  }
  m_length = std::filesystem::file_size(archive, ec);
  m_in.open(archive, std::ios::binary);
  if (ec || !m_in) {
    m_error = archive.string() + ": cannot open the archive";
    return false;
  }
  return true;
}

void UnpackArchiveReader::Close() {
  if (m_in.is_open()) m_in.close();
  m_in.clear();
  m_position = m_length = m_contentLeft = 0;
}

UnpackArchiveReader::Step UnpackArchiveReader::Fault(std::string message) {
  m_error = m_path.string() + " at byte " + std::to_string(m_position) + ": " + message;
  m_contentLeft = 0;
  return Step::Fault;
}

bool UnpackArchiveReader::ReadBytes(char* out, size_t count) {
  // The subtraction cannot wrap, because m_position never passes m_length, while adding count to
  // m_position could.
  if (count > m_length - m_position) return false;
  m_in.read(out, static_cast<std::streamsize>(count));
  if (static_cast<size_t>(m_in.gcount()) != count) return false;
  m_position += count;
  return true;
}

bool UnpackArchiveReader::ReadString(std::string_view what, std::string& out) {
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    char byte;
    // Five groups cover a 32-bit count; more is a damaged archive, not a longer name.
    if (shift > 28 || !ReadBytes(&byte, 1)) {
      Fault(std::string("damaged length of the ") + std::string(what));
      return false;
    }
    length |= static_cast<uint64_t>(static_cast<unsigned char>(byte) & 0x7f) << shift;
    if (!(byte & 0x80)) break;
  }
  // Checked before the resize, so that a damaged count cannot ask for far more memory than the
  // file has bytes.
  if (length > m_length - m_position) {
    Fault("the " + std::string(what) + " of " + std::to_string(length) + " bytes runs past the end");
    return false;
  }
  out.resize(static_cast<size_t>(length));
  if (!ReadBytes(out.data(), out.size())) {
    Fault("cannot read the " + std::string(what));
    return false;
  }
  return true;
}

UnpackArchiveReader::Step UnpackArchiveReader::Next(UnpackRecord& record) {
  if (!m_in.is_open()) return Fault("the archive is not open");
  // Whatever the caller left unread is jumped over; it was checked to fit in the file when its
  // header was read.
  if (m_contentLeft > 0) {
    m_in.seekg(static_cast<std::streamoff>(m_contentLeft), std::ios::cur);
    m_position += m_contentLeft;
    m_contentLeft = 0;
  }
  if (m_position >= m_length) return Step::End;
  // Filled apart from the caller's record, which therefore stays unchanged on End or Fault.
  UnpackRecord read;
  if (!ReadString("bundle name", read.bundleName) || !ReadString("file name", read.fileName)) return Step::Fault;
  char fixed[12];
  if (!ReadBytes(fixed, sizeof fixed)) return Fault("the record of \"" + read.fileName + "\" ends inside its crc and size");
  read.crc = static_cast<uint32_t>(ReadLittle(fixed, 4));
  read.size = static_cast<int64_t>(ReadLittle(fixed + 4, 8));
  if (read.size < 0) return Fault("\"" + read.fileName + "\" has a negative size");
  if (static_cast<uint64_t>(read.size) > m_length - m_position)
    return Fault("\"" + read.fileName + "\" claims " + std::to_string(read.size) + " bytes, only " +
                 std::to_string(m_length - m_position) + " are left");
  if (!IsSafeRelativeName(read.fileName)) return Fault("unsafe file name \"" + read.fileName + "\"");
  m_contentLeft = static_cast<uint64_t>(read.size);
  m_currentFile = read.fileName;
  m_currentCrc = read.crc;
  record = std::move(read);
  return Step::Record;
}

size_t UnpackArchiveReader::ReadContent(char* buffer, size_t max) {
  const size_t want = static_cast<size_t>(std::min<uint64_t>(max, m_contentLeft));
  // A failed read gives 0 just as the end of the content does, but leaves m_contentLeft above
  // zero, which is how ExtractTo tells the two apart.
  if (want == 0 || !ReadBytes(buffer, want)) return 0;
  m_contentLeft -= want;
  return want;
}

std::string UnpackArchiveReader::ExtractTo(UnpackTarget& target, const std::function<void(size_t)>& afterBlock) {
  auto fail = [&](const std::string& fault) {
    target.Abandon();
    return fault;
  };
  // Until BeginWrite has succeeded a fault is returned directly; a fault in the loop or a CRC
  // mismatch goes through fail, which abandons the target first.
  if (std::string fault = target.Open(true); !fault.empty()) return fault;
  if (std::string fault = target.BeginWrite(); !fault.empty()) return fault;
  const uint32_t expected = m_currentCrc;
  // The sum covers only what is read here, so ExtractTo must come before any ReadContent on the
  // same record. An empty record passes only if its crc is 0.
  uint32_t crc = 0;
  char block[kBlock];
  while (m_contentLeft > 0) {
    const size_t got = ReadContent(block, sizeof block);
    if (got == 0) return fail(target.shown() + ": the archive ends inside the content");
    if (std::string fault = target.Write(block, got); !fault.empty()) return fail(fault);
    crc = Crc32(std::string_view(block, got), crc);
    if (afterBlock) afterBlock(got);
  }
  if (crc != expected)
    return fail(target.shown() + ": content CRC " + std::to_string(crc) + " differs from the record's " +
                std::to_string(expected));
  return target.Commit();
}

UnpackArchiveWriter::~UnpackArchiveWriter() {
  // Still open means that Close was not reached, so the unfinished temporary file is removed and
  // an archive already at m_path stays as it was.
  if (m_out.is_open()) {
    m_out.close();
    std::error_code ec;
    std::filesystem::remove(m_temporary, ec);
  }
}

std::string UnpackArchiveWriter::Open(const std::filesystem::path& archive) {
  m_path = archive;
  m_temporary = archive;
  m_temporary += ".tmp";
  m_out.open(m_temporary, std::ios::binary | std::ios::trunc);
  if (!m_out) return m_temporary.string() + ": cannot create the archive";
  return {};
}

std::string UnpackArchiveWriter::WriteHeader(std::string_view bundleName, std::string_view fileName, uint32_t crc, int64_t size) {
  if (!m_out.is_open()) return "the archive is not open";
  // Refused before anything is written, so the archive can go on with other records.
  if (!IsSafeRelativeName(fileName)) return "\"" + std::string(fileName) + "\" is not a safe file name";
  std::string header;
  AppendArchiveString(header, bundleName);
  AppendArchiveString(header, fileName);
  AppendLittle(header, crc, 4);
  AppendLittle(header, static_cast<uint64_t>(size), 8);
  m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
  return m_out ? std::string() : m_temporary.string() + ": cannot write the archive";
}

std::string UnpackArchiveWriter::Add(std::string_view bundleName, std::string_view fileName, std::string_view content) {
  if (std::string fault = WriteHeader(bundleName, fileName, Crc32(content), static_cast<int64_t>(content.size()));
      !fault.empty())
    return fault;
  m_out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return m_out ? std::string() : m_temporary.string() + ": cannot write the archive";
}

std::string UnpackArchiveWriter::AddFile(std::string_view bundleName, std::string_view fileName, const std::filesystem::path& source) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(source, ec);
  if (ec) return source.string() + ": file not found";
  const uint32_t crc = Crc32OfFile(source);
  if (std::string fault = WriteHeader(bundleName, fileName, crc, static_cast<int64_t>(size)); !fault.empty()) return fault;
  std::ifstream in(source, std::ios::binary);
  std::vector<char> block(64 * 1024);
  uintmax_t copied = 0;
  while (in && copied < size) {
    // Bytes beyond the measured size are not copied, as they would be read as the next record's
    // header.
    in.read(block.data(), static_cast<std::streamsize>(std::min<uintmax_t>(block.size(), size - copied)));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    m_out.write(block.data(), got);
    copied += static_cast<uintmax_t>(got);
  }
  // The header promised `size` bytes: a file that changed meanwhile would leave a broken archive.
  if (copied != size || !m_out) {
    // Once closed, later Add and Close calls report that the archive is not open, and the
    // destructor has nothing left to remove.
    m_out.close();
    std::filesystem::remove(m_temporary, ec);
    return source.string() + ": changed or unreadable while it was added; the archive is abandoned";
  }
  return {};
}

std::string UnpackArchiveWriter::Close() {
  if (!m_out.is_open()) return "the archive is not open";
  m_out.close();
  std::error_code ec;
  // An earlier failed write still shows here, since close does not clear the stream's error state;
  // a failed final flush shows too.
  if (!m_out) {
    std::filesystem::remove(m_temporary, ec);
    return m_temporary.string() + ": cannot write the archive";
  }
  std::filesystem::rename(m_temporary, m_path, ec);
  if (ec) {
    std::filesystem::remove(m_temporary, ec);
    return m_path.string() + ": cannot replace the archive";
  }
  return {};
}

}  // namespace Strata
