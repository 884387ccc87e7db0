/*
 * Checks the file, digest, path and string-array helpers of Util, mostly through script calls
 * whose outcome comes back as "ok:" or "error:" text, and partly by direct C++ calls. The tests
 * put files into the engine's data directory, let a helper work on them, and compare the bytes on
 * disk or the returned text. The last test forks a child that saves without pause and kills it, to
 * see what a reader finds afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/Md5.h"
#include "base/Text.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/util/UtilEngineFixture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::Util;

class UtilFiles : public UtilEngine {
 protected:
  void SetUp() override {
    // The directory is made before the engine starts, so a test can place files and links in it
    // from its first line.
    fs::create_directories(dir / "data");
    UtilEngine::SetUp();
  }
  static std::string Read(const fs::path& file) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(UtilFiles, DigestsAreTheRfcValuesInEveryForm) {
  const struct {
    const char* text;
    const char* md5;
  } vectors[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                 {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                 {"中文", "a7bac2239fcdcb3a067903d8077c4a07"}};
  for (const auto& v : vectors) {
    // The text goes into a Lua literal without escaping, so a vector must not contain a single
    // quote or a backslash.
    const std::string text = std::string("'") + v.text + "'";
    EXPECT_EQ(Run("return U.md5(" + text + ")"), std::string("ok:") + v.md5) << v.text;
    EXPECT_EQ(Run("return U.GetMD5String(" + text + ") == U.md5(" + text + ") and U.GetMD5(" + text + ") == U.md5(" +
                  text + ")"),
              "ok:true");
    // The password form gives the same digest in upper-case hex digits.
    EXPECT_EQ(Util::MD5EncryptPassword(v.text), Corvid::AsciiUpper(v.md5));
  }
  EXPECT_NE(Run("return U.MD5EncryptPassword(nil)").find("\"password\""), std::string::npos);
  // The explicit length matters: built from the bare literal, the string would end at its leading
  // zero byte.
  EXPECT_EQ(Util::GetbyteToString(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST_F(UtilFiles, FileDigestsAndLengthsReadTheFilesBytes) {
  std::string bytes(1 << 20, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFile(Data("blob.bin"), bytes);
  WriteFile(Data("k1025"), std::string(1025, 'x'));
  WriteFile(Data("k1024"), std::string(1024, 'x'));
  WriteFile(Data("empty"), "");
  EXPECT_EQ(Util::md5file(Data("blob.bin").string()), Corvid::Md5Hex(bytes));
  EXPECT_EQ(Run("return U.md5file(U.RawPath .. 'blob.bin')"), "ok:" + Corvid::Md5Hex(bytes));
  // Lengths are in units of 1024 bytes, rounded up: 1025 bytes give 2, 1024 give 1 and an empty
  // file 0, joined here to "210". The blob of 1 << 20 bytes gives 1024.
  EXPECT_EQ(Run("return U.fileLength('k1025') .. U.fileLength('k1024') .. U.fileLength('empty')"), "ok:210");
  EXPECT_EQ(Run("return U.fileLength(U.RawPath .. 'blob.bin')"), "ok:1024");

  const std::string missing = Run("return U.md5file('nowhere.bin')");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(missing.rfind("error:", 0), 0u);
  EXPECT_NE(missing.find("md5file() fail, error:"), std::string::npos) << missing;
  EXPECT_NE(Run("return U.fileLength('nowhere.bin')").find("fileLength() fail, error:"), std::string::npos);
  EXPECT_NE(Run("return U.md5file('.')").find("md5file() fail, error:"), std::string::npos) << "a folder is no file";
}

TEST_F(UtilFiles, JsonFilesAreSavedWholeAndReadBack) {
  EXPECT_EQ(Run("return U.IsExistFile('state.json')"), "ok:false");
  EXPECT_EQ(Run("return U.GetJsonFile('state.json')"), "ok:nil");
  EXPECT_EQ(Run("U.SaveJsonFile('state.json', '{\"gold\": 3, \"name\": \"王\"}')"), "ok:nil");
  EXPECT_EQ(Read(Data("state.json")), "{\"gold\": 3, \"name\": \"王\"}") << "UTF-8, no byte-order mark";
  EXPECT_EQ(Run("U.SaveJsonFile('state.json', '{}') return U.GetJsonFile('state.json')"), "ok:{}") << "replaced whole";
  EXPECT_EQ(Run("return U.IsExistFile('state.json')"), "ok:true");
  fs::create_directories(Data("games"));
  EXPECT_EQ(Run("U.SaveJsonFile(U.RawPath .. 'games/7.json', '[7]') return U.GetJsonFile('games/7.json')"), "ok:[7]")
      << "an absolute path inside the data directory";
  EXPECT_NE(Run("U.SaveJsonFile('no/such/folder.json', '{}')").find("there is no folder"), std::string::npos)
      << "missing folders are not made";
  // The iterator does not descend, so games counts as one entry and the file inside it is not
  // counted.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Data(""))) ++files;
  EXPECT_EQ(files, 2u) << "state.json and games/: no temporary file is left";
}

TEST_F(UtilFiles, NamesThatReachOutsideTheDataDirectoryAreRefused) {
  fs::create_directories(dir / "outside");
  WriteFile(dir / "outside/secret.json", "secret");
  // The link lies inside the directory but leads out of it. A name such as link/secret.json has no
  // ".." and must still be refused, so checking the text of the name alone would not do.
  fs::create_symlink(dir / "outside", Data("link"));
  const char* names[] = {"../outside/secret.json", "/etc/hostname", "a/../../outside/secret.json", "link/secret.json",
                         "", "."};
  for (const char* name : names) {
    const std::string n = std::string("'") + name + "'";
    for (const std::string& call : {"U.SaveJsonFile(" + n + ", 'x')", "U.GetJsonFile(" + n + ")",
                                   "U.IsExistFile(" + n + ")", "U.md5file(" + n + ")", "U.fileLength(" + n + ")"}) {
      const std::string result = Run("return " + call);
      EXPECT_NE(result.find("is not a file inside the data directory"), std::string::npos) << call << " gave " << result;
    }
  }
  // Some of the save calls above aimed 'x' at this very file, through ".." and through the link.
  // The old content shows that they were refused before anything was written.
  EXPECT_EQ(Read(dir / "outside/secret.json"), "secret");
  EXPECT_EQ(Run("return U.IsExistFile('sub/../state.json')"), "ok:false") << "'..' that stays inside is fine";
}

TEST_F(UtilFiles, StringArraysKeepTheirFirstElement) {
  // The doubled backslash leaves the escape to Lua, which turns it into a line break. The stored
  // text is split there, and the part before it comes back.
  EXPECT_EQ(Run("U.SetStringArray('k', 'a\\nb') return U.GetStringArray('k')"), "ok:a");
  EXPECT_EQ(Run("U.SetStringArray('one', 'only') return U.GetStringArray('one')"), "ok:only");
  EXPECT_NE(Run("return U.GetStringArray('never')").find("no array is stored under never"), std::string::npos);
}

TEST_F(UtilFiles, FileNamesAndPaths) {
  // The name runs from after the last slash to the first dot, so bg.big.png gives bg. A path that
  // ends in a slash, or a name that starts with a dot, gives an empty string.
  const std::pair<const char*, const char*> names[] = {
      {"ui/hall/bg.big.png", "bg"}, {"icon", "icon"}, {"a/b/", ""}, {".hidden", ""}};
  for (const auto& [path, name] : names) EXPECT_EQ(Util::GetFileName(path), name) << path;
  EXPECT_EQ(Run("return U.RawPath"), "ok:" + engine->application().persistentDataPath() + "/");
  EXPECT_EQ(Run("return U.DataAssetPath"), "ok:Assets/AssetBundle/");
  // An engine without a package stands for an Android device: the packaged content is no file address there.
  ASSERT_EQ(engine->application().platform(), "Android");
  EXPECT_EQ(Run("return U.streamingAssetsPathWWW"), "ok:" + engine->application().streamingAssetsPath() + "/");
  EXPECT_EQ(Run("return U.CheckEnvironment()"), "ok:true");
  const std::string content = Run("return U.AppContentPath()");
  EXPECT_EQ(content, "ok:jar:file://" + engine->application().dataPath() + "!/assets/");
  EXPECT_TRUE(log.Contains("AppContentPath:" + content.substr(3)));
}

// A process killed at any moment while it saves leaves the old document or the new one, never a mix or an
// empty file.
TEST_F(UtilFiles, AKillWhileSavingLeavesTheOldOrTheNewDocument) {
  // The two documents differ in length and in letter, 300004 bytes against 200004, so a cut-off or
  // mixed file equals neither.
  const std::string first = "[\"" + std::string(300000, 'a') + "\"]";
  const std::string second = "[\"" + std::string(200000, 'b') + "\"]";
  // One whole document is in place before the first fork, so a child killed before its first save
  // completes still leaves something valid to read.
  Util::SaveJsonFile("doc.json", first);
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner it was copied from. It loops until it is
    // killed, or leaves through _exit, which runs no destructors or exit handlers.
    if (child == 0) {
      try {
        for (int i = 0;; ++i) Util::SaveJsonFile("doc.json", i % 2 ? first : second);
      } catch (...) {
        _exit(1);
      }
    }
    // The wait is between 200 and 5199 microseconds, so the kills fall at different points of a
    // save.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 5000));
    kill(child, SIGKILL);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone, so nothing can write while the file is
    // read.
    waitpid(child, &status, 0);
    const std::string now = Read(Data("doc.json"));
    EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace corvid::test
