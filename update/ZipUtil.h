#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

// Packs directory trees into zip archives and unpacks them: deflate, CRC-32 per entry, optionally
// protected with traditional PKWARE encryption (which Info-ZIP's unzip opens). A self-contained tool;
// nothing else in the shell calls it and scripts do not see it.
//
// Entry names are relative paths with "/" on every platform. Unpacking refuses names that would land
// outside the target directory (absolute, drive letters, ".." components, with "\" read as a separator)
// before it writes anything, never follows a symbolic link inside the target, and replaces a file only
// once its new content has been read whole and its CRC-32 checked.
//
// Failures are thrown as ZipUtil::Error, except UnzipFile, which logs them and returns false.
class ZipUtil {
 public:
  enum class ErrorKind {
    MissingArgument,    // an empty argument; the message is the argument's name
    FileNotFound,       // a missing archive, or ZipDirectory's missing directory
    DirectoryNotFound,  // a missing directory to pack or list
    Argument,           // an unusable value: an archive name's extension, an unsafe entry name
    Io,                 // the file system or the archive failed (unreadable file, damaged archive, wrong password)
  };

  class Error : public std::runtime_error {
   public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    ErrorKind kind() const { return m_kind; }

   private:
    ErrorKind m_kind;
  };

  // An archive being written. The file at the archive's path is replaced only when Close succeeds;
  // destroying an unclosed writer leaves it as it was.
  class Writer {
   public:
    // An empty password writes plain entries.
    explicit Writer(const std::filesystem::path& archive, std::string password = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Adds one deflated entry with the file's bytes and mtime; the bytes are read when Close runs.
    void AddFile(const std::string& entryName, const std::filesystem::path& file);
    void Close();
    // The archive itself, which a tree that contains it must not pack into itself.
    bool IsArchive(const std::filesystem::path& file) const;
    const std::filesystem::path& archive() const { return m_archive; }

   private:
    [[noreturn]] void Fail(const std::string& what) const;

    zip* m_zip = nullptr;
    std::filesystem::path m_archive;
    std::string m_password;
    size_t m_entries = 0;
  };

  // Configuration, not a secret: it keeps archives from casual opening only. Never logged.
  static std::string zipPassword;

  // Packs directoryToZip into zipedPath/<zipedFileName>.zip (the directory's own name when
  // zipedFileName is empty), entries named folderName + "/" + their path below the directory
  // (no prefix when folderName is empty). With isEncrypt every entry is encrypted with zipPassword.
  static void ZipDirectory(const std::string& folderName, const std::filesystem::path& directoryToZip,
                           const std::filesystem::path& zipedPath, const std::string& zipedFileName, bool isEncrypt);
  // The recursive step: parentPath is the "/"-terminated path of strDirectory below the packed directory.
  static void ZipSetp(const std::string& folderName, const std::filesystem::path& strDirectory, Writer& s,
                      const std::string& parentPath);

  // Packs the tree under sourceFilePath into destinationZipFilePath, entries named gameFolderName + "/" +
  // their path below sourceFilePath.
  static void CreateZip(const std::filesystem::path& sourceFilePath,
                        const std::filesystem::path& destinationZipFilePath, const std::string& gameFolderName);
  // The recursive step: a subdirectory's entries are named under gameFolderName + "/" + its name.
  static void CreateZipFiles(const std::filesystem::path& sourceFilePath, Writer& zipStream,
                             const std::string& gameFolderName);

  // Appends the regular files of a tree, the files of a directory before those of its subdirectories.
  // Symbolic links to directories are not followed, so a link loop cannot recurse forever.
  static void GetFiles(const std::filesystem::path& di, std::vector<std::filesystem::path>& result);

  // Unpacks the archive at path into the directory part of dirpath (so "out/" unpacks into "out"), with
  // every ":" of an entry's directory part turned into "$". Directory entries create nothing. A failure
  // is logged as "解压出错!! ex:" + its text and stops the unpacking; entries already written stay.
  [[nodiscard]] static bool UnzipFile(const std::filesystem::path& path, const std::filesystem::path& dirpath);

  // The one-call forms. fileFilter: ";"-separated shell patterns (fnmatch) matched against an entry's
  // relative path when the pattern holds a "/", else against its file name; a pattern starting with "-"
  // excludes. A file is taken when no inclusion pattern is given or one matches, and no exclusion does.
  // An empty filter takes everything. Entries are named by their path below sourceDirectory, unprefixed.
  static void CreateZip(const std::string& zipFileName, const std::filesystem::path& sourceDirectory, bool recurse,
                        const std::string& fileFilter);
  // Unpacks the entries that pass fileFilter into targetDirectory (the current directory when empty).
  static void ExtractZip(const std::string& zipFileName, const std::filesystem::path& targetDirectory,
                         const std::string& fileFilter);

 private:
  static bool FilterMatches(std::string_view filter, std::string_view entryName);
  // Unpacks the entries of archive whose names pass filter into target; throws on the first failure.
  static void Extract(const std::filesystem::path& archive, const std::filesystem::path& target,
                      std::string_view filter, bool colonsToDollars);
};
