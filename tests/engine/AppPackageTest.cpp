/*
 * Checks how an app package is read from its folder and how Application turns that package and the
 * given folders into the paths an app uses. Load either yields a filled package or throws a
 * runtime_error that names the folder and the problem; a table of faulty app.json texts covers the
 * second outcome. The Application tests pass a pointer to a loaded package, or null, with a data
 * and a cache folder, where an empty path asks for the default. Files are written under temporary
 * folders, apart from the fixture package that several tests share.
 */
#include "engine/AppPackage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Application.h"

#include <string>
#include "tests/engine/TestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace kiln {
namespace {

using corvid::test::ScopedEnv;
using test::TempDir;
using testing::HasSubstr;

TEST(AppPackage, ReadsEveryMember) {
  const auto package = AppPackage::Load(test::Fixture("engine-app"));
  EXPECT_EQ(package.name, "engine-test");
  EXPECT_EQ(package.version, "2.1.0");
  EXPECT_EQ(package.versionCode, 7);
  EXPECT_EQ(package.platform, "IPhonePlayer");
  EXPECT_EQ(package.screenWidth, 800);
  EXPECT_EQ(package.screenHeight, 600);
  EXPECT_THAT(package.scenes, testing::ElementsAre("Main", "Second", "Listed", "Broken"));
  // An index is the scene's position in the list above, counted from 0, and -1 stands for a name
  // that is not listed.
  EXPECT_EQ(package.BuildIndex("Second"), 1);
  EXPECT_EQ(package.BuildIndex("Nope"), -1);
  EXPECT_EQ(package.ScenePath("Main"), test::Fixture("engine-app") / "Scenes" / "Main.kiln");
}

TEST(AppPackage, OptionalMembersKeepTheirDefaults) {
  TempDir dir;
  // Only the name and the scenes are given, the two members a package cannot do without.
  test::WriteFile(dir / "app.json", R"({"name": "tiny", "scenes": ["Only"]})");
  const auto package = AppPackage::Load(dir.path());
  EXPECT_EQ(package.platform, "Android");
  EXPECT_EQ(package.screenWidth, 1280);
  EXPECT_EQ(package.screenHeight, 720);
  EXPECT_EQ(package.versionCode, 0);
}

TEST(AppPackage, MissingAppJsonIsOneClearError) {
  TempDir dir;
  try {
    AppPackage::Load(dir.path());
    // FAIL returns from the test, so the handler below runs only when Load throws; an exception of
    // another type would fail the test as well.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "app package " + dir.path().generic_string() + ": no app.json");
  }
}

// One row of the table: the text written to app.json and a part of the message it must cause.
struct Broken {
  const char* json;
  const char* problem;
};

class BrokenAppJson : public testing::TestWithParam<Broken> {};

TEST_P(BrokenAppJson, NamesThePackageAndTheProblem) {
  TempDir dir;
  test::WriteFile(dir / "app.json", GetParam().json);
  try {
    AppPackage::Load(dir.path());
    FAIL() << "accepted " << GetParam().json;
  } catch (const std::runtime_error& e) {
    // The message has to lead to the file at fault as well as to the fault, so the common prefix
    // is checked for each row and the row's own part after it.
    EXPECT_THAT(e.what(), HasSubstr("app package " + dir.path().generic_string() + ": app.json: "));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().problem));
  }
}

// Rows that hold a JSON object have a single fault each, so the expected part cannot come from
// some other check. The position counts from 1: in the third line two spaces and the quoted key
// fill columns 1 to 10, a space is 11, and the bracket found where a colon belongs is 12.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenAppJson,
    testing::Values(Broken{"", "Empty"}, Broken{R"({"name": "x", "scenes": ["A"])", "JSON"},
                    Broken{"{\n  \"name\": \"x\",\n  \"scenes\" [\"A\"]\n}", "line 3, column 12: "},
                    Broken{"[1, 2]", "not a JSON object"}, Broken{R"({"scenes": ["A"]})", "'name'"},
                    Broken{R"({"name": "", "scenes": ["A"]})", "'name'"},
                    Broken{R"({"name": 5, "scenes": ["A"]})", "'name' must be a string"},
                    Broken{R"({"name": "x"})", "'scenes'"}, Broken{R"({"name": "x", "scenes": []})", "at least one"},
                    Broken{R"({"name": "x", "scenes": "Main"})", "'scenes' must be an array"},
                    Broken{R"({"name": "x", "scenes": ["A", 3]})", "'scenes' entries"},
                    Broken{R"({"name": "x", "scenes": [""]})", "'scenes' entries"},
                    Broken{R"({"name": "x", "scenes": ["../escape"]})", "'scenes' entries"},
                    Broken{R"({"name": "x", "scenes": ["A", "A"]})", "listed twice"},
                    Broken{R"({"name": "x", "scenes": ["A"], "versionCode": "3"})", "'versionCode'"},
                    Broken{R"({"name": "x", "scenes": ["A"], "versionCode": -1})", "'versionCode'"},
                    Broken{R"({"name": "x", "scenes": ["A"], "screen": [1, 2]})", "'screen' must be an object"},
                    Broken{R"({"name": "x", "scenes": ["A"], "screen": {"width": 0}})", "'screen.width'"},
                    Broken{R"({"name": "x", "scenes": ["A"], "screen": {"depth": 3}})", "'screen.depth'"},
                    Broken{R"({"name": "x", "scenes": ["A"], "scens": ["B"]})", "unknown member 'scens'"}));

// Without given folders an app keeps its data and cache where the XDG base directories say, per app.
TEST(Application, DefaultDirectoriesFollowTheXdgBaseDirectories) {
  TempDir dir;
  // The table below keeps c_str() pointers into these strings, so they must stay alive and
  // unchanged until the loop ends.
  const std::string xdgData = (dir.path() / "xdg-data").string(), xdgCache = (dir.path() / "xdg-cache").string();
  const std::string home = (dir.path() / "home").string(), tmp = (dir.path() / "tmp").string();
  struct Case {
    const char* name;
    const char* dataHome;
    const char* cacheHome;
    const char* home;
    std::filesystem::path data, cache;
  };
  const Case cases[] = {
      {"both set", xdgData.c_str(), xdgCache.c_str(), home.c_str(), xdgData, xdgCache},
      {"unset: under the home folder", nullptr, nullptr, home.c_str(), home + "/.local/share", home + "/.cache"},
      {"relative values are ignored", "rel/data", "rel/cache", home.c_str(), home + "/.local/share", home + "/.cache"},
      {"no home: under the temporary directory", nullptr, nullptr, nullptr, tmp + "/.local/share", tmp + "/.cache"},
  };
  // Of the folders named above only this one is made in advance; the app's own folders must come
  // from Application, as the is_directory checks show.
  std::filesystem::create_directories(tmp);
  auto package = AppPackage::Load(test::Fixture("engine-app"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four variables are set in each round, so the result does not depend on the environment
    // the tests are started in. The guards need names: unnamed temporaries would end before the
    // Application is constructed.
    const ScopedEnv data("XDG_DATA_HOME", c.dataHome), cache("XDG_CACHE_HOME", c.cacheHome), h("HOME", c.home),
        t("TMPDIR", tmp.c_str());
    const Application app(&package, {}, {});
    // The base directory is followed by a common folder and the package's name, which keeps apps
    // apart: the row with relative values gives home/.local/share/corvid/engine-test.
    EXPECT_EQ(app.persistentDataPath(), (c.data / "corvid/engine-test").generic_string());
    EXPECT_EQ(app.temporaryCachePath(), (c.cache / "corvid/engine-test").generic_string());
    EXPECT_TRUE(std::filesystem::is_directory(app.persistentDataPath()));
    EXPECT_TRUE(std::filesystem::is_directory(app.temporaryCachePath()));
  }
}

TEST(Application, ReportsThePackagesIdentity) {
  TempDir dir;
  auto package = AppPackage::Load(test::Fixture("engine-app"));
  // The platform name from the package also decides isMobilePlatform, so the fixture's value makes
  // it true on whatever machine runs the test.
  const Application app(&package, dir.path() / "data", {});
  EXPECT_EQ(app.streamingAssetsPath(), app.dataPath() + "/StreamingAssets");
  EXPECT_EQ(app.platform(), "IPhonePlayer");
  EXPECT_TRUE(app.isMobilePlatform());
  EXPECT_EQ(app.productName(), "engine-test");
  EXPECT_EQ(app.version(), "2.1.0");
}

// Two clients of one app with their own data folders must not share temporary files.
TEST(Application, AGivenDataFolderHoldsTheDefaultCache) {
  TempDir dir;
  auto package = AppPackage::Load(test::Fixture("engine-app"));
  // Both clients load the same package, so a cache path built from its name would be the same for
  // both; only the data folder tells them apart.
  const Application first(&package, dir.path() / "one", {});
  const Application second(&package, dir.path() / "two", {});
  EXPECT_EQ(first.temporaryCachePath(), (dir.path() / "one/Cache").generic_string());
  EXPECT_EQ(second.temporaryCachePath(), (dir.path() / "two/Cache").generic_string());
  EXPECT_TRUE(std::filesystem::is_directory(second.temporaryCachePath()));
}

TEST(Application, GivenDirectoriesAreNormalizedWithoutTrailingSlash) {
  TempDir dir;
  // Joining with "" leaves a trailing separator on the cache path, and the data path has both a
  // dot component and a trailing slash. The paths must lose these, since callers append "/name" to
  // them as text. The null package shows that folders work without one.
  const Application app(nullptr, dir.path() / "data/./nested/", dir.path() / "cache" / "");
  EXPECT_EQ(app.persistentDataPath(), (dir.path() / "data/nested").generic_string());
  EXPECT_EQ(app.temporaryCachePath(), (dir.path() / "cache").generic_string());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data/nested"));
  EXPECT_EQ(app.dataPath(), "");
}

}  // namespace
}  // namespace kiln
