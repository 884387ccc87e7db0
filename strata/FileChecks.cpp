#include "strata/FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "strata/Crc32.h"

namespace Strata {

FileChecks::FileChecks(size_t count, std::function<Expected(size_t)> expected)
    : m_count(count), m_expected(std::move(expected)), m_found(count), m_done(new std::atomic<bool>[count]) {
  for (size_t i = 0; i < count; ++i) m_done[i].store(false, std::memory_order_relaxed);
  // A single file gains nothing from a second thread that checks a different one.
  if (count < 2) return;
  SumHelper& helper = SumHelper::Instance();
  m_helped = helper.TryTake();
  if (m_helped) helper.Hand(*this);
}

FileChecks::~FileChecks() { Stop(); }

void FileChecks::Stop() {
  m_next.store(m_count);
  if (!m_helped) return;
  SumHelper& helper = SumHelper::Instance();
  helper.TakeBack(*this);
  helper.Give();
  m_helped = false;
}

const FileChecks::Found& FileChecks::Get(size_t i) {
  // Files are taken in order, so until file i is done the caller may as well check the next free one.
  while (!m_done[i].load(std::memory_order_acquire)) {
    const size_t next = m_next.fetch_add(1);
    if (next < m_count)
      CheckOne(next);
    else
      m_done[i].wait(false, std::memory_order_acquire);
  }
  return m_found[i];
}

void FileChecks::Work() {
  for (size_t next; (next = m_next.fetch_add(1)) < m_count;) CheckOne(next);
}

void FileChecks::CheckOne(size_t i) {
  m_found[i] = Check(m_expected(i));
  m_done[i].store(true, std::memory_order_release);
  m_done[i].notify_one();
}

FileChecks::Found FileChecks::Check(const Expected& expected) {
  Found found;
  found.path = expected.path;
  if (expected.path.empty()) return found;
  // Not blocking: a pipe put in a file's place must not stall the check. It is not a regular file, so it
  // counts as missing.
  const int fd = ::open(expected.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return found;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    found.present = true;
    found.size = st.st_size;
    if (found.size >= expected.size) {
      int64_t length = 0;
      found.whole = Crc32OfRegularFile(fd, length) == expected.crc;
    }
  }
  ::close(fd);
  return found;
}

}  // namespace Strata
