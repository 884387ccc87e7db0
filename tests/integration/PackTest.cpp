// The built `corvid pack`: its lines, its exit codes and that what it lists is what it wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "strata/Crc32.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "tests/integration/CorvidProcess.h"

namespace corvid::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Sets up a small project in which each bundle of the groups file has one input: config.xml for
// config, Login.prefab for ui and Main.lua for lua. GoogleTest makes a new fixture object for each
// test, so the folder and its output are not shared.
class PackCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "project/Assets/UI/Login.prefab", R"({"name": "Login"})");
    WriteFile(dir / "project/Assets/Config/config.xml", "<config/>");
    WriteFile(dir / "lua/Main.lua", "return 1");
    WriteFile(dir / "groups.json", R"({"version": "1.0.0", "binaryMode": true, "manifests": [
      {"name": "base", "version": 4, "packaged": true, "bundles": [
        {"name": "config", "assets": ["Assets/Config/*.xml"]},
        {"name": "ui", "assets": ["Assets/UI/**"], "dependencies": ["config"]},
        {"name": "lua", "scripts": true}]}]})");
  }

  // The platform given here is also the folder name that the tests look for under server.
  std::vector<std::string> Args(const std::string& groups, const std::filesystem::path& out) {
    return {"pack", "--assets", (dir / "project").string(), "--groups", groups, "--out", out.string(),
            "--scripts", (dir / "lua").string(), "--platform", "iOS"};
  }

  TempDir dir;
};

TEST_F(PackCommandTest, PrintsOneLinePerWrittenFile) {
  const RunResult result = RunCorvid(Args((dir / "groups.json").string(), dir / "out"));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");

  // Comparing sets ignores order and shows both unlisted and unwritten files. A set also swallows
  // repeats, which is why its size is checked against the line count below. Directories are
  // skipped, and paths are made relative with forward slashes to match the printed form.
  const std::vector<std::string> lines = result.OutLines();
  const std::set<std::string> listed(lines.begin(), lines.end());
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out"))
    if (entry.is_regular_file()) written.insert(entry.path().lexically_relative(dir / "out").generic_string());
  EXPECT_EQ(listed, written);
  EXPECT_EQ(listed.size(), lines.size()) << "a file listed twice";
  for (const char* file : {"server/iOS/base", "server/iOS/base.version", "app/StreamingAssets/Bundles/base",
                           "app/StreamingAssets/Bundles/data.bin", "app/Resources/PlayerSettings.json"})
    EXPECT_TRUE(listed.contains(file)) << file;

  // Reads the result back: the prefab must belong to ui, whose pattern matches it, and the version
  // file must carry the checksum of the manifest file as it lies on disk.
  Strata::Manifest manifest;
  ASSERT_EQ(manifest.Load(dir / "out/server/iOS/base"), "");
  EXPECT_EQ(manifest.GetBundle("Assets/UI/Login.prefab")->name, "ui");
  EXPECT_EQ(Strata::ManifestVersion::Load(dir / "out/server/iOS/base.version").crc,
            Strata::Crc32OfFile(dir / "out/server/iOS/base"));
}

TEST_F(PackCommandTest, BadInputExitsWithOneLineAndWritesNothing) {
  // Joined to the output folder as a path, this name would lead out of the folder it belongs in.
  WriteFile(dir / "bad.json", R"({"manifests": [{"name": "../base", "version": 1, "bundles": []}]})");
  const RunResult result = RunCorvid(Args((dir / "bad.json").string(), dir / "out"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
  EXPECT_THAT(result.ErrLines()[0], StartsWith("corvid pack: " + (dir / "bad.json").string() + ": "));
  EXPECT_THAT(result.ErrLines()[0], HasSubstr("\"../base\" is not a plain file name"));
  // These are the two trees that a good run fills; whether the out folder itself exists is left
  // open.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/server"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/app"));
}

TEST_F(PackCommandTest, HelpNamesEveryOption) {
  // Help is asked for without the options a real pack run is given, and still exits with 0.
  const RunResult result = RunCorvid({"pack", "--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option : {"--assets", "--groups", "--out", "--scripts", "--platform"})
    EXPECT_THAT(result.out, HasSubstr(option));
}

}  // namespace
}  // namespace corvid::test
