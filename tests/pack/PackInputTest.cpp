// Bad grouping files, unsafe names and assets outside the project: one clear error, and the output folder
// keeps what an earlier pack left there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "tests/pack/PackFixture.h"

namespace corvid::test {
namespace {

using testing::HasSubstr;

// One manifest "m" with bundle "b"; `bundle` and `manifest` add members to them.
std::string OneBundle(const std::string& bundle = "", const std::string& manifest = "", const std::string& top = "") {
  // The three texts go in at different levels: `top` before "manifests", `manifest` before
  // "bundles", `bundle` after the "assets" array. So `top` and `manifest` must end with a comma
  // and `bundle` must start with one, as in `, "packaged": true`; otherwise the case fails as bad
  // JSON and never reaches the rule it is meant for.
  return R"({)" + top + R"("manifests": [{"name": "m", "version": 1, )" + manifest +
         R"("bundles": [{"name": "b", "assets": ["Assets/**"])" + bundle + "}]}]}";
}

// GoogleTest builds a new fixture object for each test, so the good pack in `out` is made by the
// first ExpectRefused call of a test and reused by the later calls in it.
class PackInputTest : public PackFixture {
 protected:
  // Packs the good project into out, then the bad grouping file into the same folder; the second pack
  // must fail with the message and change nothing. The scripts folder goes along when a bundle takes it,
  // unless told otherwise.
  void ExpectRefused(const std::string& groups, const std::string& message, std::optional<bool> withScripts = {}) {
    // This looks for the exact text `"scripts": true`, with one space. A grouping text spelled
    // another way must pass withScripts itself, because a scripts folder without a scripts bundle,
    // or the reverse, is an error of its own and could take the place of the expected message.
    const bool scripts = withScripts.value_or(groups.find(R"("scripts": true)") != std::string::npos);
    if (!std::filesystem::exists(out)) {
      // A failed ASSERT leaves only this helper, not the test that called it, so a caller's loop
      // goes on to its next row.
      ASSERT_EQ(Pack(Groups(false), out), "");
    }
    // Taken anew for each call, so a file wrongly written by one row is blamed on that row and not
    // on the ones after it. The grouping file lies beside `out`, not in it, and does not disturb
    // the comparison.
    const auto before = Snapshot(out);
    const std::string error = Pack(groups, out, scripts);
    EXPECT_THAT(error, HasSubstr(message)) << groups;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    const auto after = Snapshot(out);
    // Finds files that were added or whose bytes changed. A file rewritten with the same bytes
    // passes, since times are not compared.
    for (const auto& [file, bytes] : after) {
      auto it = before.find(file);
      EXPECT_TRUE(it != before.end() && it->second == bytes) << file << " was written";
    }
    // The loop above walks only the files present afterwards and cannot notice a deleted one. With
    // no new names among them, equal counts mean that nothing is gone.
    EXPECT_EQ(after.size(), before.size());
    // Snapshot records regular files only, so an empty staging folder would slip past it; this
    // looks at the direct entries of `out`, folders included.
    for (const auto& entry : std::filesystem::directory_iterator(out))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".corvid-pack")) << "staging left behind";
  }
};

TEST_F(PackInputTest, BadGroupingFilesAreRefused) {
  // The last row has to stay last: the end of the test picks it by index as its example of two
  // outputs with one name.
  const struct {
    std::string groups;
    std::string message;
  } cases[] = {
      {"{\"manifests\": [", "not valid JSON"},
      {"{\n  \"version\": \"1\",\n  \"manifests\": [tru]\n}", "not valid JSON at line 3, column 17: "},
      {"[]", "the grouping file must be an object"},
      {"{}", "no \"manifests\""},
      {R"({"manifests": []})", "lists no manifests"},
      {OneBundle("", "", R"("manifest": [], )"), "unknown member \"manifest\""},
      {OneBundle(R"(, "dependecies": ["x"])"), "manifests[0].bundles[0] has the unknown member \"dependecies\""},
      {R"({"manifests": [{"name": "m", "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})", "has no \"version\""},
      {R"({"manifests": [{"name": "m", "version": "1", "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})",
       "manifests[0].version must be a 32-bit integer"},
      {OneBundle(R"(, "packaged": "yes")", R"("packaged": true, )"), "manifests[0].bundles[0].packaged must be true or false"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": []}]})", "has no bundles"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b"}]}]})", "lists no \"assets\" patterns"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["Nothing/**"]}]}]})",
       "(\"b\"): its patterns match no asset"},
      {OneBundle(R"(, "dependencies": ["nope"])"), "depends on \"nope\", which is not a bundle of \"m\""},
      {OneBundle(R"(, "dependencies": ["b"])"), "depends on itself"},
      {OneBundle(R"(, "main": "Assets/Missing.txt")"), "the main asset \"Assets/Missing.txt\" is not among its assets"},
      {OneBundle(R"(, "packaged": true)"), "is packaged but its manifest \"m\" is not"},
      {OneBundle("", R"("served": false, )"), "neither packaged nor served"},
      {OneBundle(R"(, "packaged": false)", R"("packaged": true, "served": false, )"),
       "is not packaged and its manifest \"m\" is not served"},
      {OneBundle("", "", R"("unpack": [{"file": "u", "manifest": "m", "bundles": ["zz"]}], )"),
       "\"zz\" is not a bundle of \"m\""},
      {OneBundle("", "", R"("unpack": [{"file": "u", "manifest": "other", "bundles": ["b"]}], )"),
       "\"other\" is not a manifest"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/UI/**"]},
          {"name": "b", "assets": ["Assets/**"]}]}]})",
       "the bundle name \"b\" is used twice"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"]}]},
          {"name": "m", "version": 1, "bundles": [{"name": "c", "assets": ["Assets/**"]}]}]})",
       "the manifest name \"m\" is used twice"},
      // Two bundles that would be the same file on the server.
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"], "nameWithAppendHash": "same"}]},
          {"name": "n", "version": 1, "bundles": [{"name": "c", "assets": ["Assets/**"], "nameWithAppendHash": "same"}]}]})",
       "two outputs would be written to server/Android/same"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"], "nameWithAppendHash": "m"}]}]})",
       "two outputs would be written to server/Android/m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    // No withScripts here: the rows contain no scripts bundle, so they are packed without the
    // scripts folder.
    ExpectRefused(c.groups, c.message);
  }
  // Found only while writing, after the output folder was made for the pack: it goes again.
  const std::string& collision = cases[std::size(cases) - 1].groups;
  // The row gives bundle "b" the file name "m", which is also the name of the manifest's own file,
  // so both would land on server/Android/m. Unlike `out`, the folder "fresh" does not exist before
  // this call.
  EXPECT_THAT(Pack(collision, dir / "fresh", /*scripts=*/false), HasSubstr("two outputs"));
  EXPECT_FALSE(std::filesystem::exists(dir / "fresh"));
}

// Scripts and a bundle for them come together: either alone would leave the app without its scripts.
TEST_F(PackInputTest, AScriptsBundleAndAScriptsFolderComeTogether) {
  // The flag is needed because the text does contain `"scripts": true`, for which the helper would
  // hand over the folder by default.
  ExpectRefused(R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "lua", "scripts": true}]}]})",
                "no scripts folder was given (--scripts)", /*scripts=*/false);
  // The reverse case: the text has no scripts bundle, so without the flag the folder would be left
  // out and the pack would have nothing to refuse.
  ExpectRefused(R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "all", "assets": ["Assets/**"]}]}]})",
                "a scripts folder was given but no bundle holds the scripts", /*withScripts=*/true);
  // The folder exists and is not empty, so what is refused here is the lack of .lua files and not
  // a missing folder.
  WriteFile(dir / "empty-lua/readme.md", "no scripts here");
  // The grouping file is the one written by the ExpectRefused call just above, so it has no
  // scripts bundle either; the empty folder must be the error that gets reported.
  Corvid::Pack::PackOptions options{.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "o2",
                                    .scripts = dir / "empty-lua"};
  EXPECT_THAT(Corvid::Pack::PackContent(options), HasSubstr("holds no .lua files"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o2/app"));
}

// Two rules are at work. A platform, a manifest name and an unpack file must be a single path
// part, so even "sub/m" is refused; bundle names, their file names and asset patterns may have
// several parts but must be relative and must not climb with "..". Drive prefixes are refused too.
// In the "D:" row the raw string holds two backslashes, which JSON reads as one.
TEST_F(PackInputTest, UnsafeNamesAreRefused) {
  const struct {
    std::string groups;
    std::string message;
  } cases[] = {
      {OneBundle("", "", R"("platform": "../up", )"), "platform \"../up\" is not a plain folder name"},
      {R"({"manifests": [{"name": "../m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})",
       "manifests[0].name \"../m\" is not a plain file name"},
      {R"({"manifests": [{"name": "/etc/m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})",
       "is not a plain file name"},
      {R"({"manifests": [{"name": "C:m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})",
       "is not a plain file name"},
      {R"({"manifests": [{"name": "sub/m", "version": 1, "bundles": [{"name": "b", "assets": ["Assets/**"]}]}]})",
       "is not a plain file name"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "../b", "assets": ["Assets/**"]}]}]})",
       "manifests[0].bundles[0].name \"../b\" is not a safe relative file name"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["../**"]}]}]})",
       "\"../**\" is not a safe relative path pattern"},
      {R"({"manifests": [{"name": "m", "version": 1, "bundles": [{"name": "b", "assets": ["/etc/*"]}]}]})",
       "\"/etc/*\" is not a safe relative path pattern"},
      {OneBundle(R"(, "nameWithAppendHash": "../../evil")"), "nameWithAppendHash \"../../evil\" is not a safe"},
      {OneBundle(R"(, "nameWithAppendHash": "D:\\evil")"), "is not a safe relative file name"},
      {OneBundle("", "", R"("unpack": [{"file": "../u", "manifest": "m", "bundles": ["b"]}], )"),
       "unpack[0].file \"../u\" is not a plain file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    ExpectRefused(c.groups, c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "up"));
  EXPECT_FALSE(std::filesystem::exists(dir / "evil"));

  // This grouping file is valid and names no platform, so only the option can be at fault, and the
  // message has to call it `--platform` rather than by the JSON member.
  WriteFile(dir / "groups.json", OneBundle());
  Corvid::Pack::PackOptions options{.assets = dir / "project", .groups = dir / "groups.json", .out = out,
                                    .platform = "../up"};
  EXPECT_THAT(Corvid::Pack::PackContent(options), HasSubstr("--platform \"../up\" is not a plain folder name"));
}

TEST_F(PackInputTest, FilesThatLeadOutsideTheirFolderAreRefused) {
  WriteFile(dir / "secret/key.txt", "secret");
  // The good pack must be made before any link exists. Left to ExpectRefused, it would run with
  // the first link in place and be refused itself.
  ASSERT_EQ(Pack(Groups(false), out), "");
  const struct {
    std::filesystem::path link;
    std::filesystem::path target;
    std::string message;
  } cases[] = {
      {dir / "project/Assets/UI/key.txt", dir / "secret/key.txt", "asset \"Assets/UI/key.txt\" resolves outside the asset folder"},
      {dir / "project/Assets/Secret", dir / "secret", "asset \"Assets/Secret\" resolves outside the asset folder"},
      {dir / "lua/Key.lua", dir / "secret/key.txt", "script \"Key.lua\" resolves outside the script folder"},
  };
  // Only one link exists at a time. If the first stayed, its asset would still be there to be
  // refused in the later rows, in place of the link they are about.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.string());
    std::filesystem::create_symlink(c.target, c.link);
    // The scripts folder goes along so that the "Key.lua" link is seen at all. OneBundle() has no
    // scripts bundle, so the expected messages also show that a link leading outside is reported
    // ahead of that mismatch.
    ExpectRefused(OneBundle(), c.message, /*withScripts=*/true);
    std::filesystem::remove(c.link);
  }
  // A link that stays inside is just another name for an asset.
  std::filesystem::create_symlink(dir / "project/Assets/Other/readme.txt", dir / "project/Assets/UI/readme.txt");
  // This pack takes assets and scripts, so it would also fail if the loop had left one of its
  // links behind.
  EXPECT_EQ(Pack(Groups(false), dir / "o2"), "");
}

// PackContent is called directly because ExpectRefused would first make a good pack in `out`,
// while this test has to show that a refusal does not even create the folder.
TEST_F(PackInputTest, FoldersThatCannotWorkAreRefused) {
  WriteFile(dir / "groups.json", OneBundle());
  // The grouping file is valid, so the paths are what is wrong. In the last two rows the output
  // lies under the folder that is read for assets, or is an existing regular file.
  const struct {
    Corvid::Pack::PackOptions options;
    std::string message;
  } cases[] = {
      {{.assets = dir / "nowhere", .groups = dir / "groups.json", .out = out}, "the assets folder does not exist"},
      {{.assets = dir / "project", .groups = dir / "nowhere.json", .out = out}, "the grouping file cannot be read"},
      {{.assets = dir / "project", .groups = dir / "groups.json", .out = out, .scripts = dir / "nowhere"},
       "the scripts folder does not exist"},
      {{.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "project/out"},
       "the output folder lies inside the assets folder"},
      {{.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "groups.json"},
       "the output is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_THAT(Corvid::Pack::PackContent(c.options), HasSubstr(c.message));
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir / "project/out"));
}

TEST(GlobMatchTest, StarsStayInsideAPartAndDoubleStarsCrossThem) {
  const struct {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"Assets/UI/**", "Assets/UI/a.png", true},
      {"Assets/UI/**", "Assets/UI/Icons/deep/a.png", true},
      {"Assets/UI/**", "Assets/UIX/a.png", false},
      {"Assets/UI/*", "Assets/UI/Icons/a.png", false},
      {"Assets/*/a.png", "Assets/UI/a.png", true},
      {"Assets/**/*.png", "Assets/a.png", true},
      {"Assets/**/*.png", "Assets/UI/Icons/a.png", true},
      {"Assets/**/*.png", "Assets/UI/a.png.txt", false},
      {"Assets/?.png", "Assets/a.png", true},
      {"Assets/?.png", "Assets/ab.png", false},
      {"Assets/?a.png", "Assets//a.png", false},
      {"Assets/Config/config.xml", "Assets/Config/config.xml", true},
      {"Assets/Config/config.xml", "Assets/Config/config.xml2", false},
      {"**", "anything/at/all", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Corvid::Pack::GlobMatch(c.pattern, c.path), c.match) << c.pattern << " on " << c.path;
}

}  // namespace
}  // namespace corvid::test
