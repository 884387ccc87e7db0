/*
 * Walks down from an open folder one part at a time, each opened folder replacing the one above
 * it, and closes what it holds on every failure.
 */
#include "strata/FoldersBelow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Strata {

int OpenFoldersBelow(int base, const std::vector<std::string>& parts, bool create, std::string& fault) {
  // A duplicate, so the caller's base is never closed here; with no parts it is the result.
  int current = ::dup(base);
  if (current < 0) {
    fault = std::string("cannot open the folder: ") + std::strerror(errno);
    return -1;
  }
  std::string walked;
  for (const std::string& part : parts) {
    walked += part + "/";
    // A name already taken passes here, whatever it is: openat below refuses what is not a folder.
    if (create && ::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
      fault = "cannot create the folder " + walked + ": " + std::strerror(errno);
      ::close(current);
      return -1;
    }
    const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Saved before fstatat can overwrite it.
      const int err = errno;
      struct stat st {};
      const bool link = ::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      fault = link ? walked + " is a symbolic link" : "cannot open the folder " + walked + ": " + std::strerror(err);
      ::close(current);
      return -1;
    }
    ::close(current);
    current = next;
  }
  return current;
}

}  // namespace Strata
