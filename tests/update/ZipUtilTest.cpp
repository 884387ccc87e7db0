/*
 * Checks the packing and unpacking calls of ZipUtil against Info-ZIP's command line tools and
 * against libzip used directly, so ZipUtil is not measured only by itself. A Tree, mapping
 * relative "/" paths to bytes, is the common currency: tests write one to a temporary directory,
 * pack or unpack it, read the result back and compare whole maps, which also exposes stray files.
 * Expected failures are seen in two ways, as a false return with a logged error from UnzipFile and
 * as a thrown ZipUtil::Error from the other calls. The encryption password is a static setting
 * shared by the tests, so a test that changes it must put it back. The zip and unzip programs and
 * a POSIX shell must be present.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "update/ZipUtil.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Kind = ZipUtil::ErrorKind;
using Tree = std::map<std::string, std::string>;

// The code is the exit status, or -1 when the command could not be started or did not exit
// normally; output then still holds whatever was read.
struct Command {
  int code;
  std::string output;
};

// The redirection is appended to the end of the string, so in "cd x && zip y" it applies to zip
// alone and an error from cd goes to the test's own stderr.
Command Shell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  // Reads to end of file before pclose, so the child can't stall on a full pipe or be cut off by
  // an early close. The buffer is not terminated, hence the append with n.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code: exit code 1 would appear there as 256 on
  // Linux. A child killed by a signal has no exit code and becomes -1, which the checks for 0 also
  // reject.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Single quotes keep the shell from splitting or expanding the path. The path must not contain a
// single quote itself.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Every regular file below dir by its "/" path, with its bytes.
Tree ReadTree(const fs::path& dir) {
  Tree tree;
  // A missing directory reads as an empty tree, so a comparison can fail with a readable
  // difference where the iterator would throw.
  if (!fs::exists(dir)) return tree;
  // The iterator does not descend into linked directories by default, but is_regular_file looks
  // through a link to its target, so links to files need the extra check. Directories leave no
  // key: an empty one is invisible to every comparison made with this map.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && !entry.is_symlink())
      tree[entry.path().lexically_relative(dir).generic_string()] = ReadBytes(entry.path().string());
  return tree;
}

// Plain concatenation, so a prefix must bring its own slash: "game/" and "a.txt" give
// "game/a.txt". An empty prefix returns an equal tree.
Tree Prefixed(const std::string& prefix, const Tree& tree) {
  Tree out;
  for (const auto& [name, bytes] : tree) out[prefix + name] = bytes;
  return out;
}

// Drops the contents and gives a set, so that checks on names don't depend on the order of entries
// in an archive.
std::set<std::string> Names(const Tree& tree) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : tree) names.insert(name);
  return names;
}

// Several directory levels, an empty file, every byte value, and a file bigger than one copy block.
Tree SampleTree() {
  std::string allBytes;
  // Includes the zero byte and both line end characters, so text conversion or C string handling
  // anywhere on the way would change the content.
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  std::string big;
  // A linear congruential generator with a fixed start gives the same bytes on each run. Unsigned
  // overflow wraps by definition. The top byte is taken because the low bits of such a generator
  // repeat after short cycles, which would make the data easy to compress.
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    big += static_cast<char>(x >> 24);
  }
  return {{"a.txt", "alpha"},
          {"empty.txt", ""},
          {"sub/bytes.bin", allBytes},
          {"sub/big.bin", big},
          {"sub/deeper/c.txt", "charlie"}};
}

void WriteTree(const fs::path& dir, const Tree& tree) {
  // Needed for an empty tree, which writes no file. For names such as "sub/bytes.bin" the code
  // relies on WriteFile to create the directories between.
  fs::create_directories(dir);
  for (const auto& [name, bytes] : tree) WriteFile(dir / name, bytes);
}

// An archive with exactly these entries, written with libzip so that any name can be crafted.
void MakeArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  // Truncating discards any archive already at this path, so no entries carry over. The assertions
  // here return from this helper only; the calling test goes on and has to notice by its own
  // checks.
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The final 0 means libzip neither copies nor frees the buffer, and it reads it only in
    // zip_close. The loop therefore binds by reference: the bytes belong to the caller's vector,
    // which outlives the close, while a copy per iteration would already be gone.
    zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    // Returns the index of the new entry, or -1 on failure. The flag declares the name as UTF-8,
    // which the entries with Chinese names need.
    ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name << ": " << zip_strerror(z);
  }
  ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

struct EntryInfo {
  uint16_t compression;
  uint16_t encryption;
  time_t mtime;
};

// Reads the archive's directory without extracting anything. Names stay as stored, so a directory
// entry keeps its trailing slash. An archive that can't be opened gives an empty map, which makes
// a later at() throw.
std::map<std::string, EntryInfo> Entries(const fs::path& archive) {
  std::map<std::string, EntryInfo> out;
  int code = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    // st.name points into memory owned by the open archive; using it as a key copies it into a
    // string before the archive is closed.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0)
      out[st.name] = {st.comp_method, st.encryption_method, st.mtime};
  }
  zip_discard(z);
  return out;
}

// Replaces the shared password for one scope. The destructor restores the old value on an
// exception too, so later tests don't inherit it.
class PasswordSetting {
 public:
  explicit PasswordSetting(std::string password) : m_saved(std::exchange(ZipUtil::zipPassword, std::move(password))) {}
  ~PasswordSetting() { ZipUtil::zipPassword = m_saved; }

 private:
  std::string m_saved;
};

// What Info-ZIP's unzip lists and extracts from archives that each packing call writes.
TEST(ZipUtilTest, ArchivesOpenWithInfoZipUnzip) {
  struct Case {
    const char* what;
    std::string password;  // empty: unencrypted
    // Makes the packing call and returns the path where the archive must then be, so a wrong file
    // name fails at the listing step.
    std::function<fs::path(const fs::path& src, const fs::path& out)> pack;
    std::string prefix;
    std::vector<std::string> logged;  // with "<src>" standing for the packed directory
  };
  const std::vector<Case> cases = {
      {"ZipDirectory, named after the directory",
       "",
       [](const fs::path& src, const fs::path& out) {
         // With an empty archive name the file is named after the source directory. The trailing
         // slash is deliberate: the last path component is then empty, yet the result must still
         // be "src.zip".
         ZipUtil::ZipDirectory("game", src.string() + "/", out, "", false);
         return out / "src.zip";
       },
       "game/",
       {"fileName:game/sub/deeper/c.txt", "fileName:game/a.txt"}},
      {"ZipDirectory, encrypted",
       "907318",
       [](const fs::path& src, const fs::path& out) {
         // No password is set here, so the one expected above has to equal what
         // ZipUtil::zipPassword already holds.
         ZipUtil::ZipDirectory("hall", src, out, "named", true);
         return out / "named.zip";
       },
       "hall/",
       {"fileName:hall/sub/big.bin"}},
      {"ZipDirectory, encrypted with a configured password",
       "other-pw",
       [](const fs::path& src, const fs::path& out) {
         // Must live until ZipDirectory returns. The old password is back before the archive is
         // checked with the one given in the table.
         PasswordSetting setting("other-pw");
         ZipUtil::ZipDirectory("", src, out, "bare", true);
         return out / "bare.zip";
       },
       "",
       {"fileName:sub/bytes.bin"}},
      {"CreateZip with a folder name",
       "",
       [](const fs::path& src, const fs::path& out) {
         // This form takes the source first and the full archive path second, and has to create
         // the missing "nested" directory.
         ZipUtil::CreateZip(src, out / "nested/dest.zip", "room");
         return out / "nested/dest.zip";
       },
       "room/",
       {"file path:room/sub/deeper/c.txt", "文件夹 file=<src>/sub/deeper"}},
      {"CreateZip in one call",
       "",
       [](const fs::path& src, const fs::path& out) {
         // This form takes the archive first. The upper case extension shows that the check for a
         // zip name ignores case.
         ZipUtil::CreateZip((out / "one.ZIP").string(), src, true, "");
         return out / "one.ZIP";
       },
       "",
       {}},
  };
  const Tree tree = SampleTree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir / "src", tree);
    // Backdates one file by 400 days, so a packer that stamps entries with the current time is
    // caught by the comparison of times below.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "src/sub/deeper/c.txt", old);
    LogCapture log;

    const fs::path archive = c.pack(dir / "src", dir / "out");

    // Lists bare names, one per line. Since stderr is merged in, a warning from unzip would show
    // up as an unexpected name.
    const Command listed = Shell("unzip -Z1 " + Quote(archive));
    ASSERT_EQ(listed.code, 0) << listed.output;
    std::set<std::string> names;
    // Takes the text before each newline: "a\nb\n" gives "a" and "b". Anything after the last
    // newline is dropped.
    for (size_t at = 0, end; (end = listed.output.find('\n', at)) != std::string::npos; at = end + 1)
      names.insert(listed.output.substr(at, end - at));
    EXPECT_EQ(names, Names(Prefixed(c.prefix, tree)));

    const std::string password = c.password.empty() ? "" : " -P " + c.password;
    const Command unzipped = Shell("unzip -q -o" + password + " " + Quote(archive) + " -d " + Quote(dir / "x"));
    ASSERT_EQ(unzipped.code, 0) << unzipped.output;
    EXPECT_EQ(ReadTree(dir / "x"), Prefixed(c.prefix, tree));

    const auto entries = Entries(archive);
    for (const auto& [name, info] : entries) {
      EXPECT_EQ(info.encryption, c.password.empty() ? ZIP_EM_NONE : ZIP_EM_TRAD_PKWARE) << name;
      // Cutting the prefix turns "game/a.txt" back into the tree's key "a.txt"; at() throws for a
      // name that was never packed. The method of the empty file is left open, as there is nothing
      // to compress.
      if (!tree.at(name.substr(c.prefix.size())).empty()) {
        EXPECT_EQ(info.compression, ZIP_CM_DEFLATE) << name;
      }
    }
    // The file clock may have another epoch than the system clock, so the time is converted first.
    // The tolerance of two seconds below matches the resolution of the DOS time in ZIP entries.
    const time_t oldTime = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(old));
    EXPECT_NEAR(static_cast<double>(entries.at(c.prefix + "sub/deeper/c.txt").mtime), static_cast<double>(oldTime),
                2.0);

    if (!c.password.empty()) {
      // Extracts to a separate directory so the result can't be confused with the good one. An
      // entry that passes the short password check by chance still fails its CRC.
      const Command wrong = Shell("unzip -q -o -P not-it " + Quote(archive) + " -d " + Quote(dir / "y"));
      EXPECT_NE(wrong.code, 0) << "the entries are really encrypted";
      EXPECT_FALSE(log.Contains(c.password)) << log.Dump();
    }
    // Each text is copied because the placeholder is replaced by this run's temporary path, which
    // the static table can't know.
    for (std::string text : c.logged) {
      if (const size_t at = text.find("<src>"); at != std::string::npos) text.replace(at, 5, (dir / "src").string());
      EXPECT_TRUE(log.Contains(kiln::LogLevel::Info, text)) << text << "\n" << log.Dump();
    }
  }
}

// Archives written by Info-ZIP's zip, with directory entries, plain and with a password.
TEST(ZipUtilTest, UnpacksArchivesOfInfoZip) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    TempDir dir;
    const Tree tree = SampleTree();
    WriteTree(dir / "game", tree);
    // Takes the current setting, because UnzipFile has no password parameter and must find the
    // same one there.
    const std::string password = encrypted ? " -P " + ZipUtil::zipPassword : "";
    // Changing directory first makes the stored names relative, as in "game/a.txt", with "game/"
    // and "game/sub/" as entries of their own.
    const Command zipped = Shell("cd " + Quote(dir.path()) + " && zip -q -r" + password + " pack.zip game");
    ASSERT_EQ(zipped.code, 0) << zipped.output;
    ASSERT_TRUE(Entries(dir / "pack.zip").count("game/sub/")) << "the fixture has directory entries";

    LogCapture log;
    // The trailing slash matters: UnzipFile uses only the directory part of this path, so the last
    // component would otherwise be taken as a file name and dropped. ExtractZip below takes the
    // directory itself.
    ASSERT_TRUE(ZipUtil::UnzipFile(dir / "pack.zip", dir.path() / "out/")) << log.Dump();
    EXPECT_EQ(ReadTree(dir / "out"), Prefixed("game/", tree));

    ZipUtil::ExtractZip((dir / "pack.zip").string(), dir / "whole", "");
    EXPECT_EQ(ReadTree(dir / "whole"), Prefixed("game/", tree));
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, ""), 0u) << log.Dump();
  }
}

// An archive that cannot be read whole reports one error and leaves the files already there untouched.
TEST(ZipUtilTest, DamagedArchivesLeaveExistingFilesAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& archive, const fs::path& dir)> make;
    const char* reason;  // null: a wrong password passes the one-byte check once in 256 and fails later
  };
  const std::vector<Case> cases = {
      {"another password",
       [](const fs::path&, const fs::path& dir) {
         ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -q -r -P not-the-setting pack.zip game").code, 0);
       },
       nullptr},
      {"a flipped byte",
       [](const fs::path& archive, const fs::path& dir) {
         // Stored without compression, the content appears literally in the archive, so the search
         // below finds it. Changing one letter keeps all lengths valid and leaves only the CRC to
         // disagree.
         ASSERT_EQ(Shell("cd " + Quote(dir) + " && zip -q -r -0 pack.zip game").code, 0);
         std::string bytes = ReadBytes(archive.string());
         const size_t at = bytes.find("alpha-alpha");
         ASSERT_NE(at, std::string::npos);
         bytes[at] = 'A';
         WriteFile(archive, bytes);
       },
       "CRC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTree(dir / "game", {{"a.txt", "alpha-alpha-alpha"}});
    c.make(dir / "pack.zip", dir.path());
    // Places an older file exactly where the entry would go, so writing straight to the target
    // would be seen as lost or mixed content.
    WriteTree(dir / "out", {{"game/a.txt", "old"}});
    LogCapture log;

    EXPECT_FALSE(ZipUtil::UnzipFile(dir / "pack.zip", dir.path() / "out/"));
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "解压出错!! ex:"), 1u) << log.Dump();
    if (c.reason) {
      EXPECT_TRUE(log.Contains(c.reason)) << log.Dump();
    }
    EXPECT_EQ(ReadTree(dir / "out"), (Tree{{"game/a.txt", "old"}})) << "no partial or temporary file";

    // Same archive and target through the other call, which reports by exception. ADD_FAILURE
    // records the case where nothing is thrown.
    try {
      ZipUtil::ExtractZip((dir / "pack.zip").string(), dir / "out", "");
      ADD_FAILURE() << "no error";
    } catch (const ZipUtil::Error& e) {
      EXPECT_EQ(e.kind(), Kind::Io);
    }
    EXPECT_EQ(ReadTree(dir / "out"), (Tree{{"game/a.txt", "old"}}));
  }
}

// Names that could land outside the target: the whole archive is refused, its harmless entries too.
TEST(ZipUtilTest, UnsafeEntryNamesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  // An absolute name that points into the temporary directory, so a file written there would be
  // found by the check below.
  const std::string absolute = (dir / "evil.txt").string();
  const std::vector<std::string> names = {
      "../evil.txt",
      "a/../../evil.txt",
      "a/b/../../../evil.txt",
      "..",
      absolute,
      "/evil.txt",
      "//server/share/evil.txt",
      "C:/evil.txt",
      "c:evil.txt",
      "..\\evil.txt",
      "a\\..\\..\\evil.txt",
      "\\evil.txt",
      "a/..\\../evil.txt",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const fs::path root = dir / "case";
    fs::remove_all(root);
    // The target lies two levels down so that climbing names stay observable: "a/../../evil.txt"
    // would land in "out", still below root, where ReadTree sees it.
    fs::create_directories(root / "out/in");
    // The harmless entry comes first. An unpacker that checked each name just before writing would
    // already have created ok.txt when it reached the bad one.
    MakeArchive(root / "evil.zip", {{"ok.txt", "fine"}, {name, "evil"}});
    LogCapture log;

    EXPECT_FALSE(ZipUtil::UnzipFile(root / "evil.zip", root / "out/in/"));
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, "解压出错!! ex:unsafe entry name"), 1u) << log.Dump();
    try {
      ZipUtil::ExtractZip((root / "evil.zip").string(), root / "out/in", "");
      ADD_FAILURE() << "no error";
    } catch (const ZipUtil::Error& e) {
      EXPECT_EQ(e.kind(), Kind::Argument);
      // The message must quote the name as stored, before backslashes are turned into slashes.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(Names(ReadTree(root)), (std::set<std::string>{"evil.zip"}));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists("/evil.txt"));
  }
}

// Where odd but harmless names land, and the directory part of the target path.
TEST(ZipUtilTest, EntryNamesArePlacedBelowTheTarget) {
  TempDir dir;
  MakeArchive(dir / "odd.zip", {{"a/./b.txt", "1"},
                                {"a//c.txt", "2"},
                                {"dir:x/f:y.txt", "3"},
                                {"win\\path\\f.txt", "4"},
                                {"only/dir/", ""},
                                {"名字/文件.txt", "5"}});
  // "ignored-file-part" is dropped and "out" is the target. Dot and empty components vanish,
  // backslashes separate directories, and a colon becomes "$" in directory names but not in the
  // file name: "dir:x/f:y.txt" gives "dir$x/f:y.txt".
  ASSERT_TRUE(ZipUtil::UnzipFile(dir / "odd.zip", dir / "out/ignored-file-part"));
  EXPECT_EQ(ReadTree(dir / "out"), (Tree{{"a/b.txt", "1"},
                                         {"a/c.txt", "2"},
                                         {"dir$x/f:y.txt", "3"},
                                         {"win/path/f.txt", "4"},
                                         {"名字/文件.txt", "5"}}));
  EXPECT_FALSE(fs::exists(dir / "out/only")) << "directory entries create nothing";

  ZipUtil::ExtractZip((dir / "odd.zip").string(), dir / "plain", "");
  EXPECT_TRUE(fs::exists(dir / "plain/dir:x/f:y.txt")) << "only UnzipFile substitutes colons";
}

// A symbolic link inside the target is never followed, neither as a directory nor as the file itself.
TEST(ZipUtilTest, SymbolicLinksInTheTargetDoNotLeadOutOfIt) {
  TempDir dir;
  WriteTree(dir / "outside", {{"victim.txt", "victim"}});
  fs::create_directories(dir / "out");
  fs::create_directory_symlink(dir / "outside", dir / "out/link");
  fs::create_symlink(dir / "outside/victim.txt", dir / "out/f.txt");

  // Followed, the link would put evil.txt into "outside", so the entry has to be refused.
  MakeArchive(dir / "through-dir.zip", {{"link/evil.txt", "evil"}});
  LogCapture log;
  EXPECT_FALSE(ZipUtil::UnzipFile(dir / "through-dir.zip", dir.path() / "out/"));
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "symbolic link")) << log.Dump();
  EXPECT_EQ(ReadTree(dir / "outside"), (Tree{{"victim.txt", "victim"}}));

  // Here unpacking succeeds: the link itself is replaced by a regular file, and the file it
  // pointed to keeps its content.
  MakeArchive(dir / "over-file.zip", {{"f.txt", "new"}});
  ASSERT_TRUE(ZipUtil::UnzipFile(dir / "over-file.zip", dir.path() / "out/")) << log.Dump();
  EXPECT_FALSE(fs::is_symlink(dir / "out/f.txt"));
  EXPECT_EQ(ReadBytes((dir / "out/f.txt").string()), "new");
  EXPECT_EQ(ReadTree(dir / "outside"), (Tree{{"victim.txt", "victim"}}));
}

TEST(ZipUtilTest, ArgumentErrorsWriteNothing) {
  TempDir dir;
  WriteTree(dir / "src", {{"a.txt", "a"}});
  // The file exists, so the extraction case that uses it can fail only because of its extension.
  WriteFile(dir / "notzip.rar", "x");
  const std::string missing = (dir / "missing").string();
  struct Case {
    const char* what;
    std::function<void()> call;
    Kind kind;
    std::string message;
  };
  // Messages are compared exactly, odd spelling and spaces included. The kind depends on the call
  // as well as the cause: for a missing directory ZipDirectory reports FileNotFound, while
  // CreateZip and GetFiles report DirectoryNotFound.
  const std::vector<Case> cases = {
      {"no source", [&] { ZipUtil::CreateZip((dir / "o.zip").string(), "", true, ""); }, Kind::MissingArgument,
       "SourceZipDirectory"},
      {"no archive name", [&] { ZipUtil::CreateZip("", dir / "src", true, ""); }, Kind::MissingArgument,
       "TargetZipName"},
      {"missing source", [&] { ZipUtil::CreateZip((dir / "o.zip").string(), missing, true, ""); },
       Kind::DirectoryNotFound, "SourceDirecotry"},
      {"not a zip name", [&] { ZipUtil::CreateZip((dir / "o.tar").string(), dir / "src", false, ""); }, Kind::Argument,
       "TargetZipName  is not zip"},
      {"no archive to extract", [&] { ZipUtil::ExtractZip("", dir / "x", ""); }, Kind::MissingArgument, "ZIPFileName"},
      {"missing archive", [&] { ZipUtil::ExtractZip((dir / "none.zip").string(), dir / "x", ""); }, Kind::FileNotFound,
       "zipFileName"},
      {"extracting not a zip name", [&] { ZipUtil::ExtractZip((dir / "notzip.rar").string(), dir / "x", ""); },
       Kind::Argument, "ZipFileName is not Zip "},
      {"ZipDirectory of a missing directory", [&] { ZipUtil::ZipDirectory("g", missing, dir / "x", "", false); },
       Kind::FileNotFound, "指定的目录: " + missing + " 不存在!"},
      {"CreateZip of a missing directory", [&] { ZipUtil::CreateZip(missing, dir / "x/o.zip", "g"); },
       Kind::DirectoryNotFound, "指定的目录: " + missing + " 不存在!"},
      {"GetFiles of a missing directory",
       [&] {
         std::vector<fs::path> files;
         ZipUtil::GetFiles(missing, files);
       },
       Kind::DirectoryNotFound, "指定的目录: " + missing + " 不存在!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const ZipUtil::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Checked after each case, so a created archive or target file is blamed on the call that made
    // it.
    EXPECT_EQ(Names(ReadTree(dir.path())), (std::set<std::string>{"notzip.rar", "src/a.txt"}));
  }
}

TEST(ZipUtilTest, GetFilesListsDirectoryByDirectory) {
  TempDir dir;
  WriteTree(dir / "t", {{"z.txt", ""},
                        {"a.txt", ""},
                        {"m/m1.txt", ""},
                        {"m/m2.txt", ""},
                        {"m/n/n1.txt", ""},
                        {"b/b1.txt", ""},
                        {"b/c/d/d1.txt", ""}});
  // A link back to an ancestor: following it would list the same files again. The expected size of
  // 8, one entry already there plus seven files, rules that out.
  fs::create_directory_symlink(dir / "t", dir / "t/m/loop");
  // The entry put in beforehand shows that GetFiles appends and does not clear the caller's
  // vector.
  std::vector<fs::path> files = {"kept-first"};
  ZipUtil::GetFiles(dir / "t", files);

  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files[0], "kept-first");
  std::vector<std::string> names;
  for (size_t i = 1; i < files.size(); ++i) names.push_back(files[i].lexically_relative(dir / "t").generic_string());
  // Files of the top directory come first, but their order among themselves is up to the file
  // system, hence the comparison as a set.
  EXPECT_EQ((std::set<std::string>{names[0], names[1]}), (std::set<std::string>{"a.txt", "z.txt"}));
  // Each subtree is listed in one run, its own files before its subdirectories'.
  const auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(std::max(pos("m/m1.txt"), pos("m/m2.txt")), pos("m/n/n1.txt"));
  EXPECT_EQ(std::abs(pos("m/m1.txt") - pos("m/m2.txt")), 1);
  EXPECT_EQ(pos("b/c/d/d1.txt"), pos("b/b1.txt") + 1);
  // Either subtree may come first. With m first the positions are m1 and m2 at 2 and 3, n1 at 4,
  // b1 at 5 and d1 at 6.
  EXPECT_TRUE(pos("m/n/n1.txt") < pos("b/b1.txt") || pos("b/c/d/d1.txt") < pos("m/m1.txt")) << "subtrees interleaved";
}

TEST(ZipUtilTest, FiltersAndRecursionOfTheOneCallForms) {
  TempDir dir;
  const Tree tree = SampleTree();
  WriteTree(dir / "src", tree);
  struct Case {
    std::string filter;
    bool recurse;
    std::set<std::string> names;
  };
  const std::vector<Case> cases = {
      {"", true, Names(tree)},
      {"", false, {"a.txt", "empty.txt"}},
      {"*.txt", true, {"a.txt", "empty.txt", "sub/deeper/c.txt"}},
      {"-*.bin", true, {"a.txt", "empty.txt", "sub/deeper/c.txt"}},
      {"sub/*;-sub/deeper/*", true, {"sub/bytes.bin", "sub/big.bin"}},
      {"a.*;big.bin", true, {"a.txt", "sub/big.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter + (c.recurse ? " recursive" : " flat"));
    // The same path serves each case, so a call that added to the existing archive would show
    // names from the case before.
    const fs::path archive = dir / "f.zip";
    ZipUtil::CreateZip(archive.string(), dir / "src", c.recurse, c.filter);
    std::set<std::string> names;
    for (const auto& [name, info] : Entries(archive)) names.insert(name);
    EXPECT_EQ(names, c.names);
  }

  ZipUtil::CreateZip((dir / "all.zip").string(), dir / "src", true, "");
  ZipUtil::ExtractZip((dir / "all.zip").string(), dir / "some", "*.bin");
  EXPECT_EQ(Names(ReadTree(dir / "some")), (std::set<std::string>{"sub/big.bin", "sub/bytes.bin"}));
  EXPECT_EQ(ReadTree(dir / "some")["sub/big.bin"], tree.at("sub/big.bin"));
}

// The archive being written may sit inside the tree it packs; a rerun must not pack the old archive.
TEST(ZipUtilTest, AnArchiveInsideThePackedTreeIsNotPackedIntoItself) {
  TempDir dir;
  WriteTree(dir / "src", {{"a.txt", "a"}});
  ZipUtil::ZipDirectory("g", dir / "src", dir / "src", "pack", false);
  // On this second run pack.zip already lies in the source directory and must be left out.
  ZipUtil::ZipDirectory("g", dir / "src", dir / "src", "pack", false);
  ZipUtil::CreateZip((dir / "src/one.zip").string(), dir / "src", true, "");
  ZipUtil::CreateZip((dir / "src/one.zip").string(), dir / "src", true, "");

  std::set<std::string> names;
  for (const auto& [name, info] : Entries(dir / "src/pack.zip")) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"g/a.txt"}));
  names.clear();
  for (const auto& [name, info] : Entries(dir / "src/one.zip")) names.insert(name);
  // Only the archive being written is skipped; pack.zip is an ordinary file to this call and gets
  // packed.
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "pack.zip"}));
}

TEST(ZipUtilTest, AnEmptyDirectoryGivesAnEmptyArchive) {
  TempDir dir;
  fs::create_directories(dir / "empty");
  // Old content that is no archive at all, so the strict consistency check below passes only if
  // the file was really replaced.
  WriteFile(dir / "out/empty.zip", "an older archive");
  ZipUtil::ZipDirectory("g", dir / "empty", dir / "out", "", false);
  int code = 0;
  zip_t* z = zip_open((dir / "out/empty.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  ASSERT_NE(z, nullptr) << code;
  EXPECT_EQ(zip_get_num_entries(z, 0), 0);
  zip_discard(z);
  EXPECT_EQ(Names(ReadTree(dir / "out")), (std::set<std::string>{"empty.zip"}));
}

// Two files that would share an entry name: the packing fails as a whole and the old archive stays.
TEST(ZipUtilTest, AFailedPackingKeepsThePreviousArchive) {
  TempDir dir;
  // On POSIX a backslash is an ordinary character, so these are two separate files. Both become
  // "g/a/b.txt" once backslashes are turned into slashes for the entry name.
  WriteTree(dir / "src", {{"a/b.txt", "1"}, {"a\\b.txt", "2"}});
  WriteFile(dir / "out/dest.zip", "previous");
  try {
    ZipUtil::CreateZip(dir / "src", dir / "out/dest.zip", "g");
    ADD_FAILURE() << "no error";
  } catch (const ZipUtil::Error& e) {
    EXPECT_EQ(e.kind(), Kind::Io);
    EXPECT_NE(std::string(e.what()).find("g/a/b.txt"), std::string::npos) << e.what();
  }
  // Comparing the whole directory also shows that no half-written temporary archive stays behind.
  EXPECT_EQ(ReadTree(dir / "out"), (Tree{{"dest.zip", "previous"}}));
}

}  // namespace
}  // namespace corvid::test
