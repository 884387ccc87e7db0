/*
 * Puts one file in place below a base folder, working relative to an open directory descriptor.
 * Open checks the name and fills m_directory; Holds can then tell whether the wanted content is
 * already there. Otherwise BeginWrite, Write and Commit run in that order: the data goes to a
 * temporary sibling, which is renamed over the target at the end. Methods that return a string
 * give an empty one on success and a message on failure. Both descriptors are -1 while closed, and
 * the methods test for that.
 */
#include "strata/UnpackTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "strata/Crc32.h"
#include "strata/FoldersBelow.h"

namespace Strata {

UnpackTarget::UnpackTarget(std::filesystem::path base, std::string_view relative)
    : m_base(std::move(base)), m_relative(relative) {
  // "a/b/c.txt" gives the directories "a" and "b" and the file name "c.txt". A leading, doubled or
  // trailing slash leaves an empty part, which Open refuses.
  size_t start = 0;
  for (size_t slash; (slash = relative.find('/', start)) != std::string_view::npos; start = slash + 1)
    m_directories.emplace_back(relative.substr(start, slash - start));
  m_fileName = relative.substr(start);
  m_temporary = m_fileName + ".unpack";
}

UnpackTarget::~UnpackTarget() {
  // Must come before the close: the temporary file is unlinked relative to m_directory.
  Abandon();
  if (m_directory >= 0) ::close(m_directory);
}

std::string UnpackTarget::shown() const { return (m_base / m_relative).string(); }

std::string UnpackTarget::Fault(const std::string& what, int err) const {
  return shown() + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
}

std::string UnpackTarget::Open(bool create) {
  if (m_directory >= 0) return {};
  // O_NOFOLLOW stops links but not "..", so such parts are refused before the disk is touched.
  auto unsafe = [](const std::string& part) { return part.empty() || part == "." || part == ".."; };
  if (unsafe(m_fileName)) return Fault("unsafe file name", 0);
  for (const std::string& part : m_directories)
    if (unsafe(part)) return Fault("unsafe file name", 0);
  std::error_code ec;
  // The error code is not read: if the base is still missing, the open below reports it.
  if (create) std::filesystem::create_directories(m_base, ec);
  // The base itself is the caller's folder and may be reached through a link; nothing below it is.
  const int base = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return Fault("cannot open the folder " + m_base.string(), errno);
  std::string fault;
  const int current = OpenFoldersBelow(base, m_directories, create, fault);
  ::close(base);
  if (current < 0) return Fault(fault, 0);
  m_directory = current;
  return {};
}

bool UnpackTarget::Holds(int64_t size, uint32_t crc) const {
  if (m_directory < 0) return false;
  const int in = ::openat(m_directory, m_fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // Checking the opened descriptor, not the name, ties the size and the CRC to one file even if
  // the name is replaced meanwhile. A wrong size saves reading the content.
  struct stat st {};
  bool same = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
  if (same) {
    int64_t read = 0;
    const uint32_t sum = Crc32OfOpenFile(in, read);
    same = read == size && sum == crc;
  }
  ::close(in);
  return same;
}

std::string UnpackTarget::BeginWrite() {
  if (m_directory < 0) return Fault("the folder is not open", 0);
  // A write still in progress is dropped, so calling this twice starts over.
  Abandon();
  // Removing first is what lets O_EXCL refuse anything planted meanwhile; unlinkat removes a link itself.
  if (::unlinkat(m_directory, m_temporary.c_str(), 0) != 0 && errno != ENOENT)
    return Fault("cannot remove the old " + m_temporary, errno);
  m_out = ::openat(m_directory, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (m_out < 0) return Fault("cannot create the file", errno);
  return {};
}

std::string UnpackTarget::Write(const char* data, size_t size) {
  if (m_out < 0) return Fault("the file is not open", 0);
  // write may take fewer bytes than asked: if it takes 10 of 100, the next round starts at byte
  // 10. An interrupted call is repeated from the same place.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(m_out, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // The temporary file stays open with part of the data; the caller must then Abandon it, not
    // Commit.
    if (n < 0) return Fault("cannot write the file", errno);
    done += static_cast<size_t>(n);
  }
  return {};
}

std::string UnpackTarget::Commit() {
  if (m_out < 0) return Fault("the file is not open", 0);
  // Closing can report the write's failure.
  const int closed = ::close(std::exchange(m_out, -1));
  if (closed != 0) {
    // Saved first because unlinkat may overwrite errno.
    const int err = errno;
    ::unlinkat(m_directory, m_temporary.c_str(), 0);
    return Fault("cannot write the file", err);
  }
  // Both names are in one directory, so the rename swaps the file in one step and a reader finds
  // either the old or the new one.
  if (::renameat(m_directory, m_temporary.c_str(), m_directory, m_fileName.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(m_directory, m_temporary.c_str(), 0);
    return Fault("cannot replace the file", err);
  }
  return {};
}

// Setting m_out to -1 makes a second call, or one after Commit, do nothing, so the destructor can
// call it in any state.
void UnpackTarget::Abandon() {
  if (m_out < 0) return;
  ::close(std::exchange(m_out, -1));
  ::unlinkat(m_directory, m_temporary.c_str(), 0);
}

}  // namespace Strata
