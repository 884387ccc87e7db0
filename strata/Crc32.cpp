#include "strata/Crc32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "strata/Crc32Sum.h"
#include "strata/SumHelper.h"

namespace Strata {

namespace {

// Large enough that the per-call cost of the stream and the checksum vanishes.
constexpr size_t kBlock = 64 * 1024;
// Files are read in pieces of this size, each into a buffer that stays in the core's cache. Aligned,
// since the kernel copies into a misaligned buffer several times slower.
constexpr size_t kPiece = 64 * 1024;
// From this size on, a file's pieces are shared with a helper thread: waking it takes some ten
// microseconds, which only a file that takes well over a hundred to read makes up for.
constexpr off_t kShareFrom = 2 * 1024 * 1024;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, FreeDeleter>;
Buffer NewBuffer() { return Buffer(static_cast<char*>(std::aligned_alloc(4096, kPiece))); }

// Reads up to `want` bytes at `at`, fewer only at the end of the file or on an error.
size_t ReadAt(int fd, char* buffer, size_t want, off_t at) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, buffer + got, want - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Continues `crc` over the file from `at` to its end; `at` becomes where reading stopped.
uint32_t SumToEnd(int fd, off_t& at, char* buffer, uint32_t crc) {
  for (size_t got; (got = ReadAt(fd, buffer, kPiece, at)) > 0; at += static_cast<off_t>(got))
    crc = Crc32Sum::Update(crc, buffer, got);
  return crc;
}

Buffer& LocalBuffer() {
  static thread_local Buffer buffer = NewBuffer();
  return buffer;
}

// One file's pieces, taken in turn by whoever is free: the caller and the helper thread.
struct Shared final : SumHelper::Job {
  Shared(int fd, off_t size)
      : fd(fd), size(size), pieces(static_cast<uint32_t>((size + kPiece - 1) / kPiece)), sums(pieces) {}
  int fd;
  off_t size;
  uint32_t pieces;
  std::vector<uint32_t> sums;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> cut{false};  // a piece came back short: the file shrank meanwhile

  size_t LengthOf(uint32_t piece) const {
    return static_cast<size_t>(std::min<off_t>(kPiece, size - static_cast<off_t>(piece) * kPiece));
  }
  void Work() override {
    char* buffer = LocalBuffer().get();
    for (uint32_t piece; (piece = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      const size_t want = LengthOf(piece);
      const size_t got = ReadAt(fd, buffer, want, static_cast<off_t>(piece) * kPiece);
      if (got != want) cut.store(true, std::memory_order_relaxed);
      sums[piece] = Crc32Sum::Update(0, buffer, got);
    }
  }
};

class File {
 public:
  explicit File(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (m_fd >= 0) ::close(m_fd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// Copying from the page cache and summing take one core each at about the same rate: so a large
// file's pieces are read and summed by two threads at once.
uint32_t SumShared(int fd, off_t size, char* buffer, off_t& end, bool& whole) {
  whole = false;
  // Allocated before the helper is taken, so that nothing can throw while it is held.
  Shared file(fd, size);
  SumHelper& helper = SumHelper::Instance();
  if (!helper.TryTake()) return 0;
  helper.Hand(file);
  file.Work();
  helper.TakeBack(file);
  helper.Give();
  if (file.cut.load()) return 0;
  uint32_t crc = file.sums[0];
  for (uint32_t piece = 1; piece < file.pieces; ++piece)
    crc = Crc32Sum::Combine(crc, file.sums[piece], file.LengthOf(piece));
  // A file that grew meanwhile is summed to its new end, as reading it in one go would.
  end = size;
  whole = true;
  return SumToEnd(fd, end, buffer, crc);
}

uint32_t SumOpen(int fd, int64_t& length) {
  length = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Buffer& buffer = LocalBuffer();
  if (S_ISREG(st.st_mode)) {
    off_t end = 0;
    if (st.st_size >= kShareFrom) {
      bool whole = false;
      const uint32_t crc = SumShared(fd, st.st_size, buffer.get(), end, whole);
      // A file cut short meanwhile is read again in one go.
      if (whole) {
        length = end;
        return crc;
      }
      end = 0;
    }
    const uint32_t crc = SumToEnd(fd, end, buffer.get(), 0);
    length = end;
    return crc;
  }
  // Pipes and devices cannot be read at an offset.
  uint32_t crc = 0;
  for (ssize_t got; (got = ::read(fd, buffer.get(), kPiece)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    crc = Crc32Sum::Update(crc, buffer.get(), static_cast<size_t>(got));
    length += got;
  }
  return crc;
}

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) { return Crc32Sum::Update(crc, bytes.data(), bytes.size()); }

uint32_t Crc32OfStream(std::istream& stream) {
  std::vector<char> block(kBlock);
  uint32_t crc = 0;
  while (stream) {
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = stream.gcount();
    if (got <= 0) break;
    crc = Crc32Sum::Update(crc, block.data(), static_cast<size_t>(got));
  }
  return crc;
}

uint32_t Crc32OfFile(const std::filesystem::path& file) {
  File in(file);
  if (in.fd() < 0) return 0;
  int64_t length = 0;
  return SumOpen(in.fd(), length);
}

uint32_t Crc32OfOpenFile(int fd, int64_t& length) { return SumOpen(fd, length); }

uint32_t Crc32OfRegularFile(int fd, int64_t& length) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  off_t end = 0;
  const uint32_t crc = SumToEnd(fd, end, LocalBuffer().get(), 0);
  length = end;
  return crc;
}

}  // namespace Strata
