/*
 * Gives scripts file access within the persistent data directory, along with platform paths,
 * stored strings and MD5 digests. Each operation that touches a file first resolves its name
 * through InsideData and then uses only the resolved path. SaveJsonFile goes on to ReplaceDurably,
 * which reports failure as std::system_error, so its callers translate that into their own error
 * type. Paths and settings come from the running engine, which must exist before these calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/Debug.h"
#include "base/Md5.h"
#include "base/ScriptError.h"
#include "base/Text.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "script/RunningEngine.h"
#include "util/Util.h"
#include "util/UtilDataFiles.h"

namespace fs = std::filesystem;

namespace Corvid {

namespace detail {

// A file a script names: relative to the persistent data directory, or an absolute path inside it. One that
// resolves outside it (through "..", a link or another root) is refused: scripts are downloaded content.
fs::path InsideData(const std::string& name, const std::string& failure) {
  std::error_code ec;
  // The root is resolved too, because a link within it would otherwise make resolved names look as
  // if they lay elsewhere.
  const fs::path root = fs::weakly_canonical(RunningEngine().application().persistentDataPath(), ec);
  if (ec || root.empty()) throw ScriptError(failure + "the data directory is unknown");
  const fs::path given(name);
  // weakly_canonical follows links in the part that exists and normalizes the rest, so a file that
  // is yet to be created can be named.
  const fs::path resolved = fs::weakly_canonical(given.is_absolute() ? given : root / given, ec);
  // With root /d/app, the name "a/../b" gives "b" and passes, while "../x" resolves to /d/x, gives
  // "../x" and is refused.
  const fs::path inside = resolved.lexically_relative(root);
  // "." is the directory itself. Only a whole first component of ".." is refused, so a file called
  // "..a" passes. The empty test must precede begin(), which is dereferenced.
  if (ec || name.empty() || inside.empty() || inside == "." || *inside.begin() == "..")
    throw ScriptError(failure + "'" + name + "' is not a file inside the data directory");
  return resolved;
}

// write may take only part of the bytes, so the loop drops what was taken and goes on; a call
// interrupted by a signal is repeated.
static void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "write");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Written beside the target, flushed to the disk, then renamed over it, and the folder flushed: a kill at any
// moment leaves the old document or the new one, never a part of either.
void ReplaceDurably(const fs::path& target, std::string_view bytes) {
  // The same folder keeps the rename within one file system, where it is atomic. The process id
  // keeps two processes from writing to one temporary file.
  const fs::path temporary = target.string() + ".saving-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), temporary.string());
  try {
    WriteAll(fd, bytes);
    // The content must reach the disk before the rename does, or a power loss could leave the new
    // name on incomplete data.
    if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "fsync");
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "rename");
  }
  // Flushing the folder makes the rename itself durable. The new file is already in place by now,
  // so a failure here is not reported.
  if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace detail

using detail::InsideData, detail::ReplaceDurably;

std::string Util::RawPath() { return RunningEngine().application().persistentDataPath() + "/"; }

std::string Util::streamingAssetsPathWWW() {
  const kiln::Application& app = RunningEngine().application();
  return (app.platform() == "Android" ? "" : "file://") + app.streamingAssetsPath() + "/";
}

std::string Util::AppContentPath() {
  const kiln::Application& app = RunningEngine().application();
  std::string path;
  if (app.platform() == "IPhonePlayer")
    path = app.dataPath() + "/Raw/";
  else if (app.platform() == "Android")
    path = "jar:file://" + app.dataPath() + "!/assets/";
  else
    path = app.dataPath() + "/../Corvid/";
  Debug::Log("AppContentPath:" + path);
  return path;
}

// The parent folder must already exist; it is not created here. The text is written as given,
// without being parsed.
void Util::SaveJsonFile(const std::string& fileName, const std::string& jsonValue) {
  const fs::path file = InsideData(fileName, "SaveJsonFile: ");
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec))
    throw ScriptError("SaveJsonFile: there is no folder " + file.parent_path().string());
  try {
    ReplaceDurably(file, jsonValue);
  } catch (const std::system_error& e) {
    throw ScriptError("SaveJsonFile: " + file.string() + ": " + e.what());
  }
}

// True for a folder as well. A lookup error counts as absent, but a name outside the data
// directory throws instead of giving false.
bool Util::IsExistFile(const std::string& fileName) {
  std::error_code ec;
  return fs::exists(InsideData(fileName, "IsExistFile: "), ec);
}

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> Util::GetJsonFile(const std::string& fileName) {
  const fs::path file = InsideData(fileName, "GetJsonFile: ");
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// Cuts at the first dot after the last slash, so "ui/icon.tar.gz" gives "icon", and a path ending
// in a slash gives an empty string.
std::string Util::GetFileName(std::string_view path) {
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (const size_t dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

// The size in units of 1024 bytes, rounded up: 0 gives 0, 1024 gives 1 and 1025 gives 2.
int Util::fileLength(const std::string& file) {
  const char* failure = "fileLength() fail, error:";
  std::error_code ec;
  const uintmax_t bytes = fs::file_size(InsideData(file, failure), ec);
  if (ec) throw ScriptError(failure + ec.message());
  return static_cast<int>((bytes + 1023) / 1024);
}

void Util::SetStringArray(const std::string& key, const std::string& value) { RunningEngine().settings().SetString(key, value); }

// Returns the first line of the stored text, or all of it when it has no newline: "a\nb" gives
// "a". A missing key throws, which keeps it distinct from a stored empty string.
std::string Util::GetStringArray(const std::string& key) {
  kiln::SettingsStore& store = RunningEngine().settings();
  if (!store.HasKey(key)) throw ScriptError("GetStringArray: no array is stored under " + key);
  const std::string joined = store.GetString(key);
  return joined.substr(0, joined.find('\n'));
}

std::string Util::md5(std::string_view source) { return Md5Hex(source); }

std::string Util::MD5EncryptPassword(std::string_view password) { return AsciiUpper(Md5Hex(password)); }

// A refused name and a failed read both throw a ScriptError with the same opening text.
std::string Util::md5file(const std::string& file) {
  const char* failure = "md5file() fail, error:";
  std::string error;
  std::optional<std::string> digest = Md5FileHex(InsideData(file, failure), error);
  if (!digest) throw ScriptError(failure + error);
  return *digest;
}

std::string Util::GetbyteToString(std::string_view data) { return HexOf(data); }

}  // namespace Corvid
