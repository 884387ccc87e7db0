#include "update/strata/Crc32.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Strata {

namespace {

// Large enough that the per-call cost of the stream and the checksum vanishes.
constexpr size_t kBlock = 64 * 1024;
// Files read through a buffer of this size that stays in the core's cache; cache-line aligned, since
// the kernel copies into a misaligned buffer several times slower.
constexpr size_t kFileBlock = 128 * 1024;
// From this size on, a file's second half is summed on a helper thread while the caller sums the first.
constexpr off_t kSplitFrom = 256 * 1024;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, FreeDeleter>;
Buffer NewBuffer() { return Buffer(static_cast<char*>(std::aligned_alloc(4096, kFileBlock))); }

// Sums [from, to) of the file, or from `from` to its end when `to` is negative. `end` is where reading stopped.
uint32_t SumRange(int fd, off_t from, off_t to, char* buffer, off_t& end) {
  uint32_t crc = 0;
  off_t at = from;
  while (to < 0 || at < to) {
    const size_t want = to < 0 ? kFileBlock : static_cast<size_t>(std::min<off_t>(kFileBlock, to - at));
    const ssize_t got = ::pread(fd, buffer, want, at);
    if (got <= 0) break;
    crc = libdeflate_crc32(crc, buffer, static_cast<size_t>(got));
    at += got;
  }
  end = at;
  return crc;
}

// CRC-32 arithmetic over GF(2), reflected: combining the sums of two adjacent pieces of data.
constexpr uint32_t kPolynomial = 0xedb88320;
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return p;
}
// x^(2^k) mod P for k = 0..31.
const std::array<uint32_t, 32>& PowersOfX() {
  static const std::array<uint32_t, 32> table = [] {
    std::array<uint32_t, 32> t{};
    uint32_t p = 1u << 30;  // x^1
    t[0] = p;
    for (size_t k = 1; k < t.size(); ++k) t[k] = p = MultiplyModP(p, p);
    return t;
  }();
  return table;
}
// The CRC of A followed by B from the CRC of A, the CRC of B and B's length.
uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  uint32_t p = 1u << 31;  // x^0
  for (unsigned k = 3; lengthB; lengthB >>= 1, ++k)
    if (lengthB & 1) p = MultiplyModP(PowersOfX()[k & 31], p);
  return MultiplyModP(p, crcA) ^ crcB;
}

// One helper thread, used by one caller at a time; callers that find it taken sum on their own.
class Helper {
 public:
  static Helper& Instance() {
    // Never destroyed: a file may still be summed by some thread while the process exits.
    static Helper* helper = new Helper;
    return *helper;
  }
  std::mutex use;

  // Begins summing from `from` to the end of the file; Wait() gives the sum and where it stopped.
  void Post(int fd, off_t from) {
    m_fd = fd;
    m_from = from;
    m_state.store(kPosted);
    m_state.notify_one();
  }
  uint32_t Wait(off_t& end) {
    Await([this] { return m_state.load() == kDone; });
    m_state.store(kIdle);
    end = m_end;
    return m_crc;
  }

 private:
  enum { kIdle, kPosted, kDone };
  Helper() : m_buffer(NewBuffer()) {
    std::thread([this] { Loop(); }).detach();
  }
  void Loop() {
    for (;;) {
      Await([this] { return m_state.load() == kPosted; });
      m_crc = SumRange(m_fd, m_from, -1, m_buffer.get(), m_end);
      m_state.store(kDone);
      m_state.notify_one();
    }
  }

  // Checks of many files come back to back, each half in tens of microseconds: waking a sleeping
  // thread costs about as much, so both sides spin a little before they sleep.
  template <class Ready>
  void Await(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (int i = 0; !ready(); ++i) {
      if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) {
        for (int s = m_state.load(); !ready(); s = m_state.load()) m_state.wait(s);
        return;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }

  Buffer m_buffer;
  std::atomic<int> m_state{kIdle};
  int m_fd = -1;
  off_t m_from = 0, m_end = 0;
  uint32_t m_crc = 0;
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

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) { return libdeflate_crc32(crc, bytes.data(), bytes.size()); }

uint32_t Crc32OfStream(std::istream& stream) {
  std::vector<char> block(kBlock);
  uint32_t crc = 0;
  while (stream) {
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = stream.gcount();
    if (got <= 0) break;
    crc = libdeflate_crc32(crc, block.data(), static_cast<size_t>(got));
  }
  return crc;
}

// Copying from the page cache and summing each take about as long as the other, and each saturates
// one core: so large files are read and summed in two halves at once.
uint32_t Crc32OfFile(const std::filesystem::path& file) {
  File in(file);
  struct stat st {};
  if (in.fd() < 0 || ::fstat(in.fd(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  ::posix_fadvise(in.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  static thread_local Buffer buffer = NewBuffer();
  off_t end = 0;
  if (S_ISREG(st.st_mode) && st.st_size >= kSplitFrom) {
    Helper& helper = Helper::Instance();
    if (std::unique_lock lock(helper.use, std::try_to_lock); lock) {
      const off_t middle = st.st_size / 2;
      helper.Post(in.fd(), middle);
      const uint32_t first = SumRange(in.fd(), 0, middle, buffer.get(), end);
      off_t secondEnd = 0;
      const uint32_t second = helper.Wait(secondEnd);
      // Whole first half: the two sums make the file's. A file cut short meanwhile is read again in one go.
      if (end == middle) return Combine(first, second, static_cast<uint64_t>(secondEnd - middle));
    }
  }
  if (S_ISREG(st.st_mode)) return SumRange(in.fd(), 0, -1, buffer.get(), end);
  // Pipes and devices cannot be read at an offset.
  uint32_t crc = 0;
  for (ssize_t got; (got = ::read(in.fd(), buffer.get(), kFileBlock)) > 0;)
    crc = libdeflate_crc32(crc, buffer.get(), static_cast<size_t>(got));
  return crc;
}

}  // namespace Strata
