/*
 * Keeps waiting log bytes in a file mapped into memory, so that a later run can put them back into
 * the log. Open maps a header page and an empty data area, Append copies bytes behind those
 * already there and then raises the count, and Reset empties the area once the log has them.
 * Recover reads such a file through its own mapping and needs no open journal; it has to run
 * before Open, which truncates the file at that path.
 */
#include "services/LogJournal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Corvid {

namespace {

constexpr char kMagic[8] = {'C', 'V', 'L', 'O', 'G', 'J', '1', '\0'};
constexpr uint64_t kHeaderBytes = 4096;
constexpr uint64_t kInitialBytes = 64 * 1024;

struct Header {
  char magic[8];
  uint64_t committed;  // the log file's length before the waiting bytes
  uint64_t used;       // waiting bytes after the header; stored after the bytes themselves
  char logFile[kHeaderBytes - 24];
};
static_assert(sizeof(Header) == kHeaderBytes);

Header& HeaderOf(char* base) { return *reinterpret_cast<Header*>(base); }

bool WriteAll(int fd, const char* data, size_t n, uint64_t offset) {
  while (n > 0) {
    // A short write goes round again with the rest. Zero counts as failure, since repeating it
    // might never end.
    const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

}  // namespace

LogJournal::~LogJournal() { Close(); }

bool LogJournal::Map(uint64_t size) {
  if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return false;
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
  if (base == MAP_FAILED) return false;
  // The old mapping goes only after the new one exists, so a failed growth leaves the journal
  // usable. The base may move, so pointers into it must be taken again.
  if (m_base) ::munmap(m_base, m_size);
  m_base = static_cast<char*>(base);
  m_size = size;
  return true;
}

bool LogJournal::Open(const std::string& journalPath, const std::string& logFile, uint64_t committed,
                      std::string& error) {
  Close();
  if (logFile.size() >= sizeof(Header::logFile)) {
    error = "the log file's path is too long for the journal";
    return false;
  }
  m_fd = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0 || !Map(kInitialBytes)) {
    // The reason is read before Close, whose system calls may change errno.
    error = journalPath + ": " + std::strerror(errno);
    Close();
    return false;
  }
  m_path = journalPath;
  Header& h = HeaderOf(m_base);
  std::memcpy(h.logFile, logFile.c_str(), logFile.size() + 1);
  h.committed = committed;
  __atomic_store_n(&h.used, uint64_t{0}, __ATOMIC_RELEASE);
  // The magic comes last: until it is there, Recover ignores a header that is only partly filled.
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  return true;
}

bool LogJournal::Append(std::string_view bytes) {
  if (!m_base) return false;
  Header* h = &HeaderOf(m_base);
  const uint64_t used = h->used;
  const uint64_t need = kHeaderBytes + used + bytes.size();
  if (need > m_size) {
    // Doubling keeps remappings rare: from 65536 bytes, a need of 300000 goes through 131072 and
    // 262144 to 524288.
    uint64_t size = m_size * 2;
    while (size < need) size *= 2;
    if (!Map(size)) return false;
    h = &HeaderOf(m_base);
  }
  std::memcpy(m_base + kHeaderBytes + used, bytes.data(), bytes.size());
  // The count goes last: a kill between the two leaves the journal as it was.
  __atomic_store_n(&h->used, used + bytes.size(), __ATOMIC_RELEASE);
  return true;
}

void LogJournal::Reset(uint64_t committed) {
  if (!m_base) return;
  Header& h = HeaderOf(m_base);
  // Emptied before the new length is noted: a kill in between finds nothing to put back.
  __atomic_store_n(&h.used, uint64_t{0}, __ATOMIC_RELEASE);
  h.committed = committed;
}

void LogJournal::Close() {
  if (m_base) ::munmap(m_base, m_size);
  if (m_fd >= 0) ::close(m_fd);
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_base = nullptr;
  m_fd = -1;
  m_size = 0;
  m_path.clear();
}

std::pair<std::string, uint64_t> LogJournal::Recover(const std::string& journalPath) {
  std::pair<std::string, uint64_t> result;
  const int fd = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) >= kHeaderBytes) {
    const auto size = static_cast<uint64_t>(info.st_size);
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (base != MAP_FAILED) {
      const char* bytes = static_cast<const char*>(base);
      Header h;
      std::memcpy(&h, bytes, sizeof h);
      h.logFile[sizeof h.logFile - 1] = '\0';
      // The count must fit the file, or the copy below would read past the mapping.
      if (std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.used > 0 && h.used <= size - kHeaderBytes) {
        const int out = ::open(h.logFile, O_WRONLY | O_CLOEXEC);
        struct stat logInfo {};
        // A log shorter than committed is left alone, as ftruncate would fill the gap with zeros.
        // With committed 1000, 300 waiting bytes and a log of 1120, the file is cut to 1000 and
        // ends at 1300.
        if (out >= 0 && ::fstat(out, &logInfo) == 0 && static_cast<uint64_t>(logInfo.st_size) >= h.committed &&
            ::ftruncate(out, static_cast<off_t>(h.committed)) == 0 &&
            WriteAll(out, bytes + kHeaderBytes, h.used, h.committed)) {
          result = {h.logFile, h.used};
        }
        if (out >= 0) ::close(out);
      }
      ::munmap(base, size);
    }
  }
  ::close(fd);
  ::unlink(journalPath.c_str());
  return result;
}

}  // namespace Corvid
