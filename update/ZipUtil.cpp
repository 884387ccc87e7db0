/*
 * Packs directory trees into zip archives, and holds the entry points for unpacking and the name
 * filter. Packing checks its arguments, opens a Writer, adds files while walking the tree or a
 * collected list, and ends with Close. libzip reads the file contents only in Close, so the source
 * files must stay in place until then. An exception before that unwinds through the Writer's
 * destructor, which drops the pending archive.
 */
#include "update/ZipUtil.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/ZipErrorText.h"

namespace fs = std::filesystem;

// Shared by both directions: ZipDirectory copies it into its Writer when encrypting, and Extract
// reads it on opening an archive, so a change affects later calls only.
std::string ZipUtil::zipPassword = "907318";

namespace {
// Exists for its initialiser's call. It must stay below zipPassword: dynamic initialisation
// follows definition order within a file, so the string is already constructed here.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(ZipUtil::zipPassword);
}  // namespace

namespace {

using Kind = ZipUtil::ErrorKind;

// File-system failures leave the walkers as the utility's own error, so callers catch one type.
template <class F>
void Guarded(F&& body) {
  // A ZipUtil::Error from a nested call is no filesystem_error, so it passes through recursive
  // walks with its kind and text unchanged.
  try {
    body();
  } catch (const fs::filesystem_error& e) {
    throw ZipUtil::Error(Kind::Io, e.what());
  }
}

// "game" becomes "game/", while "game/" and "" stay as they are. An empty folder therefore yields
// no leading "/", which unpacking would refuse as an absolute path.
std::string Prefix(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string Slashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::string NotFoundText(const fs::path& directory) { return "指定的目录: " + directory.string() + " 不存在!"; }

// Case is ignored, so "Data.ZIP" passes. A bare ".zip" fails, because std::filesystem treats it as
// a name without an extension.
bool IsZipName(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".zip";
}

// The directory's own name, also for "dir/" and ".".
std::string DirectoryName(const fs::path& directory) {
  // Normalising "out/dir/" keeps the final slash, which leaves the filename empty; the parent path
  // then gives "dir".
  fs::path p = fs::absolute(directory).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// libzip writes no file for an archive without entries; an empty directory still gets a valid archive.
void WriteEmptyArchive(const fs::path& archive) {
  // The initialiser zero-fills the remaining 18 bytes, so the record states no entries and no
  // comment.
  static constexpr char kEndRecord[22] = {'P', 'K', 5, 6};
  // A sibling of the archive, so the rename stays within one file system and replaces the old file
  // in one step.
  const fs::path temporary = archive.string() + "." + std::to_string(::getpid()) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(kEndRecord, sizeof kEndRecord);
    // A failed open or write leaves the stream in a failed state, so this one test covers both as
    // well as the flush.
    if (!out.flush()) throw ZipUtil::Error(Kind::Io, "cannot write the archive " + archive.string());
  }
  std::error_code ec;
  fs::rename(temporary, archive, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw ZipUtil::Error(Kind::Io, "cannot write the archive " + archive.string() + ": " + ec.message());
  }
}

}  // namespace

ZipUtil::Writer::Writer(const fs::path& archive, std::string password)
    : m_archive(archive), m_password(std::move(password)) {
  std::error_code ec;
  if (archive.has_parent_path()) fs::create_directories(archive.parent_path(), ec);
  int code = 0;
  // Truncating only at close: libzip writes a temporary file and renames it over the old archive.
  m_zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!m_zip) {
    throw Error(Kind::Io, "cannot write the archive " + archive.string() + ": " + kiln::ZipErrorText(code));
  }
}

// Close sets m_zip to null on every path that releases it, so the handle is never freed twice.
ZipUtil::Writer::~Writer() {
  if (m_zip) zip_discard(m_zip);
}

void ZipUtil::Writer::Fail(const std::string& what) const { throw Error(Kind::Io, what + ": " + zip_strerror(m_zip)); }

void ZipUtil::Writer::AddFile(const std::string& entryName, const fs::path& file) {
  if (!m_zip) throw Error(Kind::Io, "the archive " + m_archive.string() + " is already closed");
  // libzip reads the bytes only at close; an unreadable file is reported here, by name.
  struct stat st {};
  // The descriptor only proves readability and supplies the mtime; libzip opens the file again by
  // its path.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    // Copied before close, which may change errno.
    const std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw Error(Kind::Io, "cannot read " + file.string() + ": " + reason);
  }
  ::close(fd);

  zip_source_t* source = zip_source_file(m_zip, file.c_str(), 0, -1);
  if (!source) Fail("cannot add " + file.string());
  // Without the overwrite flag, adding a name the archive already has fails.
  const zip_int64_t index = zip_file_add(m_zip, entryName.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    // libzip takes ownership of the source only when the add succeeds, so it is freed here and
    // must not be freed later.
    zip_source_free(source);
    Fail("cannot add the entry " + entryName);
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(m_zip, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_mtime(m_zip, i, st.st_mtime, 0) != 0 ||
      (!m_password.empty() && zip_file_set_encryption(m_zip, i, ZIP_EM_TRAD_PKWARE, m_password.c_str()) != 0))
    Fail("cannot add the entry " + entryName);
  ++m_entries;
}

void ZipUtil::Writer::Close() {
  if (!m_zip) return;
  if (m_entries == 0) {
    zip_discard(m_zip);
    m_zip = nullptr;
    WriteEmptyArchive(m_archive);
    return;
  }
  // A failed zip_close leaves the handle open, and the error text belongs to it: copy the text
  // first, then discard.
  if (zip_close(m_zip) != 0) {
    const std::string text = zip_strerror(m_zip);
    zip_discard(m_zip);
    m_zip = nullptr;
    throw Error(Kind::Io, "cannot write the archive " + m_archive.string() + ": " + text);
  }
  m_zip = nullptr;
}

bool ZipUtil::Writer::IsArchive(const fs::path& file) const {
  std::error_code ec;
  // Compares file identity, not spelling, so another path to the archive also matches. If no
  // archive exists yet, the answer is false rather than an exception.
  return fs::equivalent(file, m_archive, ec);
}

void ZipUtil::ZipDirectory(const std::string& folderName, const fs::path& directoryToZip, const fs::path& zipedPath,
                           const std::string& zipedFileName, bool isEncrypt) {
  if (!fs::is_directory(directoryToZip)) throw Error(Kind::FileNotFound, NotFoundText(directoryToZip));
  const std::string name = zipedFileName.empty() ? DirectoryName(directoryToZip) : zipedFileName;
  Writer writer(zipedPath / (name + ".zip"), isEncrypt ? zipPassword : std::string());
  ZipSetp(folderName, directoryToZip, writer, "");
  writer.Close();
}

void ZipUtil::ZipSetp(const std::string& folderName, const fs::path& strDirectory, Writer& s,
                      const std::string& parentPath) {
  Guarded([&] {
    for (const auto& entry : fs::directory_iterator(strDirectory)) {
      const std::string name = entry.path().filename().string();
      // A link to a directory fails this test and the regular-file test below, so it is skipped; a
      // link to a regular file is packed with its target's content.
      if (entry.is_directory() && !entry.is_symlink()) {
        // folderName stays fixed while parentPath grows: with "game", the file sub/a.txt is
        // reached with parentPath "sub/" and stored as "game/sub/a.txt".
        ZipSetp(folderName, entry.path(), s, parentPath + name + "/");
      } else if (entry.is_regular_file() && !s.IsArchive(entry.path())) {
        const std::string entryName = Slashes(Prefix(folderName) + parentPath + name);
        Debug::Log("fileName:" + entryName);
        s.AddFile(entryName, entry.path());
      }
    }
  });
}

void ZipUtil::CreateZip(const fs::path& sourceFilePath, const fs::path& destinationZipFilePath,
                        const std::string& gameFolderName) {
  if (!fs::is_directory(sourceFilePath)) throw Error(Kind::DirectoryNotFound, NotFoundText(sourceFilePath));
  Writer writer(destinationZipFilePath);
  CreateZipFiles(sourceFilePath, writer, gameFolderName);
  writer.Close();
}

void ZipUtil::CreateZipFiles(const fs::path& sourceFilePath, Writer& zipStream, const std::string& gameFolderName) {
  Guarded([&] {
    for (const auto& entry : fs::directory_iterator(sourceFilePath)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory() && !entry.is_symlink()) {
        Debug::Log("文件夹 file=" + entry.path().string());
        // Here the prefix itself grows: "game" becomes "game/sub", and the next level adds the
        // slash.
        CreateZipFiles(entry.path(), zipStream, Prefix(gameFolderName) + name);
      } else if (entry.is_regular_file() && !zipStream.IsArchive(entry.path())) {
        const std::string entryName = Slashes(Prefix(gameFolderName) + name);
        Debug::Log("file path:" + entryName);
        zipStream.AddFile(entryName, entry.path());
      }
    }
  });
}

void ZipUtil::GetFiles(const fs::path& di, std::vector<fs::path>& result) {
  if (!fs::is_directory(di)) throw Error(Kind::DirectoryNotFound, NotFoundText(di));
  Guarded([&] {
    std::vector<fs::path> subdirectories;
    for (const auto& entry : fs::directory_iterator(di)) {
      if (entry.is_directory() && !entry.is_symlink())
        subdirectories.push_back(entry.path());
      else if (entry.is_regular_file())
        result.push_back(entry.path());
    }
    // Recursing after the loop puts a directory's own files ahead of those below it.
    for (const auto& sub : subdirectories) GetFiles(sub, result);
  });
}

bool ZipUtil::UnzipFile(const fs::path& path, const fs::path& dirpath) {
  try {
    // The last component is dropped unless a slash ends the path: "out/" and "out/x" both give
    // "out", while "out" gives an empty path and so the current directory.
    const fs::path target = dirpath.parent_path();
    Extract(path, target.empty() ? fs::path(".") : target, {}, true);
    return true;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("解压出错!! ex:") + e.what());
    return false;
  }
}

void ZipUtil::CreateZip(const std::string& zipFileName, const fs::path& sourceDirectory, bool recurse,
                        const std::string& fileFilter) {
  if (sourceDirectory.empty()) throw Error(Kind::MissingArgument, "SourceZipDirectory");
  if (zipFileName.empty()) throw Error(Kind::MissingArgument, "TargetZipName");
  if (!fs::is_directory(sourceDirectory)) throw Error(Kind::DirectoryNotFound, "SourceDirecotry");
  if (!IsZipName(zipFileName)) throw Error(Kind::Argument, "TargetZipName  is not zip");

  std::vector<fs::path> files;
  if (recurse) {
    GetFiles(sourceDirectory, files);
  } else {
    Guarded([&] {
      for (const auto& entry : fs::directory_iterator(sourceDirectory))
        if (entry.is_regular_file()) files.push_back(entry.path());
    });
  }
  // Opened after the listing, so a failed listing does not create the archive's parent
  // directories.
  Writer writer(zipFileName);
  for (const auto& file : files) {
    // The listed paths all start with sourceDirectory, so a lexical difference suffices:
    // "data/sub/a.txt" below "data" gives "sub/a.txt".
    const std::string name = Slashes(file.lexically_relative(sourceDirectory).generic_string());
    if (writer.IsArchive(file) || !FilterMatches(fileFilter, name)) continue;
    writer.AddFile(name, file);
  }
  writer.Close();
}

void ZipUtil::ExtractZip(const std::string& zipFileName, const fs::path& targetDirectory,
                         const std::string& fileFilter) {
  if (zipFileName.empty()) throw Error(Kind::MissingArgument, "ZIPFileName");
  if (!fs::is_regular_file(zipFileName)) throw Error(Kind::FileNotFound, "zipFileName");
  if (!IsZipName(zipFileName)) throw Error(Kind::Argument, "ZipFileName is not Zip ");
  Extract(zipFileName, targetDirectory.empty() ? fs::path(".") : targetDirectory, fileFilter, false);
}

// With "*.txt;-tmp*", "sub/a.txt" is tested as "a.txt" and passes; "tmp1.txt" matches the
// inclusion too, but the exclusion rejects it.
bool ZipUtil::FilterMatches(std::string_view filter, std::string_view entryName) {
  const std::string path(entryName);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  bool anyInclusion = false, included = false;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty pieces, as after a trailing
  // ";", and a lone "-" are skipped without counting as inclusions.
  while (start <= filter.size()) {
    size_t end = filter.find(';', start);
    if (end == std::string_view::npos) end = filter.size();
    std::string pattern(filter.substr(start, end - start));
    start = end + 1;
    const bool exclusion = !pattern.empty() && pattern[0] == '-';
    if (exclusion) pattern.erase(0, 1);
    if (pattern.empty()) continue;
    const std::string& subject = pattern.find('/') != std::string::npos ? path : fileName;
    const bool match = ::fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
    // An exclusion decides at once, but an inclusion must not return early, since a later
    // exclusion can still reject the name.
    if (exclusion && match) return false;
    if (!exclusion) {
      anyInclusion = true;
      included = included || match;
    }
  }
  return !anyInclusion || included;
}
