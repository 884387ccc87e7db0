#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ZipErrorText.h"
#include "strata/FoldersBelow.h"
#include "update/ZipUtil.h"

namespace fs = std::filesystem;

namespace {

using Kind = ZipUtil::ErrorKind;

// 64 KiB rather than 2048 bytes: the same result with a thirty-second of the read and write calls.
constexpr size_t kBlock = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  // Closing a written file can report the write's failure, so the caller sees it.
  int Close() { return ::close(std::exchange(m_fd, -1)); }

 private:
  int m_fd;
};

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }  // read-only: discarding writes nothing
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// errno is taken by the caller first: building the message may change it.
ZipUtil::Error IoError(int err, const std::string& what) {
  return ZipUtil::Error(Kind::Io, what + ": " + std::strerror(err));
}

// Where one entry goes below the target directory.
struct Placement {
  zip_uint64_t index = 0;
  std::string name;  // as the archive has it, for messages
  std::vector<std::string> directories;
  std::string fileName;
  std::string relative;  // "/"-joined, for the filter
};

// False for directory entries, which create nothing. Throws for a name that could land outside the
// target: "\" counts as a separator, since archives written on Windows use it as one.
bool Place(const std::string& name, bool colonsToDollars, Placement& out) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  const auto unsafe = [&](const char* why) {
    return ZipUtil::Error(Kind::Argument, "unsafe entry name \"" + name + "\": " + why);
  };
  if (path.front() == '/') throw unsafe("an absolute path");
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    throw unsafe("a drive letter");

  const size_t slash = path.rfind('/');
  out.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  out.directories.clear();
  out.relative.clear();
  size_t start = 0;
  while (slash != std::string::npos && start <= slash) {
    const size_t end = path.find('/', start);
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") throw unsafe("it climbs out of the target directory");
    if (colonsToDollars) std::replace(part.begin(), part.end(), ':', '$');
    out.relative += part + "/";
    out.directories.push_back(std::move(part));
  }
  if (out.fileName == "..") throw unsafe("it climbs out of the target directory");
  if (out.fileName.empty() || out.fileName == ".") return false;
  out.name = name;
  out.relative += out.fileName;
  return true;
}

// Opens (creating as needed) the entry's directory below base without following any symbolic link.
Fd OpenDirectory(int base, const std::vector<std::string>& directories, const Placement& entry) {
  std::string fault;
  Fd directory(Strata::OpenFoldersBelow(base, directories, true, fault));
  if (directory.get() < 0) throw ZipUtil::Error(Kind::Io, "cannot unpack " + entry.name + ": " + fault);
  return directory;
}

// Writes the entry to a temporary sibling and renames it into place once whole and checked, so a
// failure leaves any earlier file of that name as it was.
void WriteEntry(zip_t* archive, const Placement& entry, int directory) {
  std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) throw ZipUtil::Error(Kind::Io, "cannot read the entry " + entry.name + ": " + zip_strerror(archive));

  static std::atomic<unsigned> counter{0};
  std::string temporary;
  Fd out;
  do {
    temporary = ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    out = Fd(::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  } while (out.get() < 0 && errno == EEXIST);
  if (out.get() < 0) {
    const int err = errno;
    throw IoError(err, "cannot create a file for " + entry.name);
  }
  struct Cleanup {
    int directory;
    const std::string& name;
    bool armed = true;
    ~Cleanup() {
      if (armed) ::unlinkat(directory, name.c_str(), 0);
    }
  } cleanup{directory, temporary};

  std::vector<char> block(kBlock);
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), block.data(), block.size());
    if (n < 0)
      throw ZipUtil::Error(Kind::Io, "cannot read the entry " + entry.name + ": " + zip_file_strerror(in.get()));
    if (n == 0) break;
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int err = errno;
        throw IoError(err, "cannot write " + entry.name);
      }
      done += w;
    }
  }
  // Closing checks the CRC-32 of what was read.
  if (const int code = zip_fclose(in.release()); code != 0) {
    throw ZipUtil::Error(Kind::Io, "cannot read the entry " + entry.name + ": " + kiln::ZipErrorText(code));
  }
  if (out.Close() != 0) {
    const int err = errno;
    throw IoError(err, "cannot write " + entry.name);
  }
  if (::renameat(directory, temporary.c_str(), directory, entry.fileName.c_str()) != 0) {
    const int err = errno;
    throw IoError(err, "cannot create " + entry.name);
  }
  cleanup.armed = false;
}

}  // namespace

void ZipUtil::Extract(const fs::path& archivePath, const fs::path& target, std::string_view filter,
                      bool colonsToDollars) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    throw Error(Kind::Io, "cannot open the archive " + archivePath.string() + ": " + kiln::ZipErrorText(code));
  }
  if (!zipPassword.empty()) zip_set_default_password(archive.get(), zipPassword.c_str());

  // Every name is checked before anything is written: an archive with one unsafe entry unpacks nothing.
  std::vector<Placement> placements;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!name)
      throw Error(Kind::Io, "cannot read the archive " + archivePath.string() + ": " + zip_strerror(archive.get()));
    Placement placement;
    if (!*name || !Place(name, colonsToDollars, placement)) continue;
    if (!filter.empty() && !FilterMatches(filter, placement.relative)) continue;
    placement.index = index;
    placements.push_back(std::move(placement));
  }

  std::error_code ec;
  fs::create_directories(target, ec);
  Fd base(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) {
    const int err = errno;
    throw IoError(err, "cannot open the target directory " + target.string());
  }
  for (const auto& placement : placements) {
    const Fd directory = OpenDirectory(base.get(), placement.directories, placement);
    WriteEntry(archive.get(), placement, directory.get());
  }
}
