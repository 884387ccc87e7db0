/*
 * Exercises Manifest directly: parsing and its refusals, lookup by asset path or bundle name,
 * dependencies, the optional directory index, overriding, writing and record lifetime. Most tests
 * start from the four-bundle hall fixture and change it in memory. Two rules recur: a refused text
 * leaves the manifest as it was, and an accepted one rebuilds its indexes from nothing. Directory
 * queries depend on a class-wide switch, so the tests that need a certain setting hold a guard for
 * their whole scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strata/Manifest.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

using Strata::Manifest;
using Strata::ManifestBundle;

// The directory switch is class-wide: each test sets it and puts it back.
class DirectorySwitch {
 public:
  // The old value is saved in the initialiser list, before the body overwrites it. Create the
  // guard before loading a manifest, because paths are indexed as they are read or added.
  explicit DirectorySwitch(bool on) : m_was(Manifest::SaveAssetsWithDirectory) { Manifest::SaveAssetsWithDirectory = on; }
  // A failing ASSERT returns from the test early, and the destructor still restores the switch
  // then.
  ~DirectorySwitch() { Manifest::SaveAssetsWithDirectory = m_was; }

 private:
  bool m_was;
};

std::string HallFixture() { return FixturePath("manifests/hall.json").string(); }

Manifest LoadHall() {
  Manifest m("hall");
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(m.Load(HallFixture()), "");
  return m;
}

// Keeps the order of the pointers, so comparing the names also checks the order of the
// dependencies.
std::vector<std::string> Names(const std::vector<const ManifestBundle*>& bundles) {
  std::vector<std::string> out;
  for (const ManifestBundle* b : bundles) out.push_back(b->name);
  return out;
}

TEST(ManifestTest, LoadFillsMembersAndMissingOnesKeepDefaults) {
  Manifest m = LoadHall();
  EXPECT_EQ(m.name, "hall");
  EXPECT_EQ(m.version, 12);
  EXPECT_EQ(m.appVersion, "1.0.2");
  ASSERT_EQ(m.bundles().size(), 4u);
  const ManifestBundle& room = m.bundles()[2];
  EXPECT_EQ(room.id, 2);
  EXPECT_EQ(room.size, 9000000000);  // beyond 32 bits
  EXPECT_EQ(room.nameWithAppendHash, "ui/room_3c4d");
  EXPECT_EQ(room.dependencies, (std::vector<int32_t>{1, 0}));
  // The largest unsigned 32-bit value, which a signed type would turn negative.
  EXPECT_EQ(m.bundles()[0].crc, 4294967295u);
  const ManifestBundle& bare = m.bundles()[3];
  // Only the name is given for this bundle. Its id stays 0 although it stands at position 3, so
  // ids are not filled in from positions.
  EXPECT_EQ(bare, (ManifestBundle{.name = "bare"}));

  Manifest empty;
  ASSERT_EQ(empty.Parse("{}"), "");
  EXPECT_EQ(empty.version, 0);
  EXPECT_TRUE(empty.appVersion.empty());
  EXPECT_TRUE(empty.bundles().empty());
}

TEST(ManifestTest, LookupsByAssetPathAndBundleName) {
  Manifest m = LoadHall();
  // Listed by hall and then by room: the later bundle wins.
  ASSERT_NE(m.GetBundle("Assets/UI/B.png"), nullptr);
  // This odd text is the name of the room bundle at position 2, chosen to equal an asset path.
  EXPECT_EQ(m.GetBundle("Assets/UI/B.png")->name, "Assets/Config/config.xml");
  EXPECT_EQ(m.GetBundle("Assets/UI/A.png")->name, "hall");
  // A bundle name that equals an asset path shares its key; the later mapping (room's name) wins.
  EXPECT_TRUE(m.Contains("Assets/Config/config.xml"));
  EXPECT_EQ(m.GetBundle("Assets/Config/config.xml")->id, 2);
  EXPECT_TRUE(m.Contains("shared"));
  // Lookups return a pointer into the manifest's own list, not a copy.
  EXPECT_EQ(m.GetBundle("shared"), &m.bundles()[0]);
  // Only whole asset paths and bundle names are keys: a directory, another letter case and a name
  // with its hash appended all miss.
  for (const char* unknown : {"", "Assets/UI", "Assets/UI/C.png", "assets/ui/a.png", "hall_1a2b"}) {
    EXPECT_FALSE(m.Contains(unknown)) << unknown;
    EXPECT_EQ(m.GetBundle(unknown), nullptr) << unknown;
  }
}

TEST(ManifestTest, DependenciesMapPositionsThroughTheBundles) {
  Manifest m = LoadHall();
  // The room's dependencies {1, 0} are positions in the bundle list, so 1 gives hall and 0 gives
  // shared, in the order listed.
  EXPECT_EQ(Names(m.GetDependencies(m.GetBundle("Assets/UI/B.png"))), (std::vector<std::string>{"hall", "shared"}));
  EXPECT_TRUE(m.GetDependencies(m.GetBundle("shared")).empty());
  EXPECT_TRUE(m.GetDependencies(nullptr).empty());
  // A record of a bigger manifest points outside this one.
  ManifestBundle foreign{.name = "far", .dependencies = {0, 4}};
  // Position 0 exists but 4 is one past the last of four bundles; the whole call throws instead of
  // returning the part that fits.
  EXPECT_THROW((void)m.GetDependencies(&foreign), std::out_of_range);
}

// Each text is refused with an error naming the fault, and the loaded manifest answers as before.
TEST(ManifestTest, DamagedTextIsRefusedAndNothingIsLost) {
  struct Case {
    const char* json;
    const char* fault;
  };
  // Numbers are checked for type and range, so 4294967296, one above the unsigned 32-bit maximum,
  // is refused and not wrapped. Sizes are checked in bundle order with a running sum: in the case
  // of three sizes the sum already overflows at bundles[1], so that is reported and not the
  // negative size at bundles[2].
  const Case cases[] = {
      {R"({"version": 3, "bundles": [)", "not valid JSON"},
      {"", "not valid JSON"},
      {R"([1, 2])", "the manifest must be an object"},
      {R"({"version": "13"})", "version must be a 32-bit integer"},
      {R"({"version": 4294967296})", "version must be a 32-bit integer"},
      {R"({"version": 1.5})", "version must be a 32-bit integer"},
      {R"({"bundles": {}})", "bundles must be an array"},
      {R"({"bundles": [{"name": "a"}, 7]})", "bundles[1] must be an object"},
      {R"({"bundles": [{"crc": -1}]})", "bundles[0].crc must be a 32-bit unsigned integer"},
      {R"({"bundles": [{"crc": 4294967296}]})", "bundles[0].crc must be a 32-bit unsigned integer"},
      {R"({"bundles": [{"assets": ["a", 2]}]})", "bundles[0].assets must be an array of strings"},
      {R"({"bundles": [{"dependencies": [0.5]}]})", "bundles[0].dependencies must be an array of 32-bit integers"},
      {R"({"bundles": [{"name": "a", "dependencies": [1]}]})", "bundles[0] depends on position 1, outside the 1 bundles"},
      {R"({"bundles": [{"name": "a", "dependencies": [-1]}]})", "depends on position -1"},
      {R"({"bundles": [{"nameWithAppendHash": "../../etc/passwd"}]})", "unsafe file name"},
      {R"({"bundles": [{"nameWithAppendHash": "/tmp/x_1a"}]})", "unsafe file name"},
      {R"({"bundles": [{"name": "a", "size": 4}, {"name": "b", "size": -5}]})", "bundles[1] has a negative size -5"},
      {R"({"bundles": [{"size": 9223372036854775807}, {"size": 9223372036854775807}, {"size": -5}]})",
       "the sizes of the bundles up to bundles[1] add up to more than 9223372036854775807 bytes"},
      {R"({"bundles": [{"size": 9223372036854775807}, {"size": 1}]})", "add up to more than"},
  };
  Manifest m = LoadHall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The second argument names the source and comes first in the error text.
    const std::string fault = m.Parse(c.json, "remote/hall");
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_EQ(fault.rfind("remote/hall: ", 0), 0u) << fault;
    // The same manifest serves all the cases, so a refused text that had changed anything would
    // show up here.
    EXPECT_EQ(m.version, 12);
    EXPECT_EQ(m.bundles().size(), 4u);
    EXPECT_EQ(m.GetBundle("Assets/UI/A.png")->name, "hall");
  }
  TempDir dir;
  const std::string missing = m.Load(dir / "nothing.json");
  EXPECT_NE(missing.find("nothing.json: manifest file not found"), std::string::npos) << missing;
  EXPECT_EQ(m.version, 12);
  // Up to the limit itself, sizes are good.
  EXPECT_EQ(m.Parse(R"({"bundles": [{"size": 9223372036854775806}, {"size": 1}, {"size": 0}]})"), "");
  EXPECT_EQ(m.bundles().size(), 3u);
}

TEST(ManifestTest, DirectoryIndexListsAssetsByDirectory) {
  DirectorySwitch on(true);
  Manifest m;
  ASSERT_EQ(m.Parse(R"({"bundles": [
      {"name": "ui", "assets": ["Assets/UI/A.png", "Assets/UI/B.png", "Assets/UI/Icons\\C.png", "Top.png"]},
      {"name": "again", "assets": ["Assets/UI/A.png", "Assets/UIx/D.png"]}]})"),
            "");
  EXPECT_EQ(m.GetAssetsWithDirectory("Assets/UI", false),
            (std::vector<std::string>{"Assets/UI/A.png", "Assets/UI/B.png"}));  // A once, though listed twice
  // A parent counts as a directory even if it holds only subdirectories; the direct listing is
  // then empty.
  EXPECT_TRUE(m.IsDirectory("Assets"));
  EXPECT_TRUE(m.GetAssetsWithDirectory("Assets", false).empty());
  EXPECT_TRUE(m.IsDirectory("Assets/UI/Icons"));  // backslash read as a separator
  // Queries accept backslashes and a trailing separator, while listed assets keep the spelling
  // they had in the manifest.
  EXPECT_TRUE(m.IsDirectory("Assets\\UI\\"));
  EXPECT_FALSE(m.IsDirectory("Assets/U"));
  // The empty name is no directory, although Top.png lies at the top level.
  EXPECT_FALSE(m.IsDirectory(""));
  // "Assets/UIx" is not below "Assets/UI".
  EXPECT_EQ(m.GetAssetsWithDirectory("Assets/UI/", true),
            (std::vector<std::string>{"Assets/UI/A.png", "Assets/UI/B.png", "Assets/UI/Icons\\C.png"}));
  // A, B, C and UIx/D make four: the repeated A counts once and Top.png lies outside Assets.
  EXPECT_EQ(m.GetAssetsWithDirectory("Assets", true).size(), 4u);
  EXPECT_TRUE(m.GetAssetsWithDirectory("Nowhere", true).empty());

  m.AddAsset("Assets/Extra/E.txt");
  m.AddAsset("Assets/Extra/E.txt");
  EXPECT_EQ(m.GetAssetsWithDirectory("Assets/Extra", false), (std::vector<std::string>{"Assets/Extra/E.txt"}));

  // A new load starts a new index: nothing of the old text stays listed.
  ASSERT_EQ(m.Parse(R"({"bundles": [{"name": "b", "assets": ["Other/F.png"]}]})"), "");
  EXPECT_FALSE(m.IsDirectory("Assets"));
  EXPECT_EQ(m.GetAssetsWithDirectory("Other", true), (std::vector<std::string>{"Other/F.png"}));
}

TEST(ManifestTest, WithTheSwitchOffNoDirectoryIsKnown) {
  DirectorySwitch off(false);
  Manifest m = LoadHall();
  m.AddAsset("Assets/Extra/E.txt");
  for (const char* dir : {"Assets", "Assets/UI", "Assets/Extra", ""}) {
    EXPECT_FALSE(m.IsDirectory(dir)) << dir;
    EXPECT_TRUE(m.GetAssetsWithDirectory(dir, true).empty()) << dir;
  }
  // The switch affects only the directory index; lookup by path works without it.
  EXPECT_TRUE(m.Contains("Assets/UI/A.png"));
}

TEST(ManifestTest, AddedAssetsMapToTheSharedEmptyRecord) {
  Manifest m = LoadHall();
  m.AddAsset("Assets/Loose/readme.txt");
  EXPECT_TRUE(m.Contains("Assets/Loose/readme.txt"));
  // Compared by address: added assets share one static record and get none of their own.
  EXPECT_EQ(m.GetBundle("Assets/Loose/readme.txt"), &ManifestBundle::Empty);
  m.AddAsset("Assets/UI/A.png");  // a known asset is taken off its bundle
  EXPECT_EQ(m.GetBundle("Assets/UI/A.png"), &ManifestBundle::Empty);
  EXPECT_TRUE(m.GetDependencies(m.GetBundle("Assets/UI/A.png")).empty());
  // A load empties the lookup index, added assets included.
  ASSERT_EQ(m.Load(HallFixture()), "");
  // An added asset lives only in the index, not in a bundle, so it must be added again after a
  // load.
  EXPECT_FALSE(m.Contains("Assets/Loose/readme.txt"));
  EXPECT_EQ(m.GetBundle("Assets/UI/A.png")->name, "hall");
}

TEST(ManifestTest, OverrideTakesOverTheContentAndKeepsTheName) {
  DirectorySwitch on(true);
  Manifest loaded("hall");
  ASSERT_EQ(loaded.Parse(R"({"version": 1, "bundles": [{"name": "old", "assets": ["Old/A.png"]}]})"), "");
  Manifest fetched = LoadHall();
  // Given a different name, so that the check below shows which of the two survives.
  fetched.name = "hall_1a2b";
  loaded.Override(fetched);
  EXPECT_EQ(loaded.name, "hall");
  EXPECT_EQ(loaded.version, 12);
  EXPECT_EQ(loaded.appVersion, "1.0.2");
  EXPECT_FALSE(loaded.Contains("Old/A.png"));
  EXPECT_EQ(loaded.GetBundle("Assets/UI/A.png"), fetched.GetBundle("Assets/UI/A.png"));  // the same record, not a copy
  EXPECT_TRUE(loaded.IsDirectory("Assets/UI/Common"));
  // Reading the other one again later leaves what was taken over intact.
  ASSERT_EQ(fetched.Parse(R"({"version": 13})"), "");
  EXPECT_EQ(loaded.GetBundle("Assets/UI/A.png")->name, "hall");
  // Overriding a manifest with itself must not clear it before reading from it.
  loaded.Override(loaded);
  EXPECT_EQ(loaded.version, 12);
}

TEST(ManifestTest, ReadHookSeesEveryAssetPathInOrder) {
  Manifest m;
  std::vector<std::string> seen;
  // Set before the load, since the hook runs while the text is read. It is called once per
  // listing, not per distinct path, so B.png shows up twice.
  m.onReadAsset = [&](const std::string& path) { seen.push_back(path); };
  ASSERT_EQ(m.Load(HallFixture()), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"Assets/UI/Common/frame.png", "Assets/UI/A.png", "Assets/UI/B.png",
                                            "Assets/Config/config.xml", "Assets/UI/B.png"}));
}

TEST(ManifestTest, WrittenTextReadsBackTheSame) {
  Manifest m = LoadHall();
  std::vector<ManifestBundle> bundles = m.bundles();
  // The name needs JSON escapes for the quote, the backslash, the newline and the control
  // character, and carries a multi-byte UTF-8 character as well. The negative id shows that ids
  // need not match positions.
  bundles.push_back({.id = -5, .name = "q\"uote\\back\n\x01 \xe5\x9c\xb0", .assets = {"Assets/\xe5\x9c\xb0.png"}});
  ASSERT_EQ(m.SetBundles(bundles), "");
  m.version = -3;
  m.appVersion = "2.0";
  Manifest again;
  ASSERT_EQ(again.Parse(m.ToJson()), "");
  EXPECT_EQ(again.version, -3);
  EXPECT_EQ(again.appVersion, "2.0");
  EXPECT_EQ(again.bundles(), bundles);
  EXPECT_EQ(again.GetBundle("Assets/\xe5\x9c\xb0.png")->id, -5);
  // SetBundles is checked like a file.
  bundles.back().dependencies = {99};
  EXPECT_NE(m.SetBundles(bundles).find("depends on position 99"), std::string::npos);
  EXPECT_EQ(m.bundles().size(), 5u);
}

TEST(ManifestTest, SharedRecordOutlivesReloadAndTheManifest) {
  // Declared outside the block, so that it outlives both the reload, which drops the record from
  // the manifest, and the manifest itself.
  std::shared_ptr<const ManifestBundle> kept;
  {
    Manifest m = LoadHall();
    kept = m.Share(m.GetBundle("Assets/UI/A.png"));
    ASSERT_EQ(m.Parse("{}"), "");
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->nameWithAppendHash, "hall_1a2b");
  Manifest m;
  // The empty record is static, so the shared pointer refers to that very object and must not free
  // it when released.
  EXPECT_EQ(m.Share(&ManifestBundle::Empty).get(), &ManifestBundle::Empty);
  EXPECT_EQ(m.Share(nullptr), nullptr);
}

TEST(ManifestTest, ManyKeysStayFindable) {
  // Enough keys to grow the index several times, with prefixes and lengths around the hash's blocks.
  std::vector<ManifestBundle> bundles(50);
  // For example i = 73 gives four x's (73 % 23) and bundle 23 (73 % 50), so the key is
  // "Assets/xxxx/73".
  for (int i = 0; i < 5000; ++i)
    bundles[i % 50].assets.push_back("Assets/" + std::string(i % 23, 'x') + "/" + std::to_string(i));
  Manifest m;
  ASSERT_EQ(m.SetBundles(bundles), "");
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "Assets/" + std::string(i % 23, 'x') + "/" + std::to_string(i);
    ASSERT_EQ(m.GetBundle(key), &m.bundles()[i % 50]) << key;
    // A stored key with one more character must miss, so a match on the prefix is not enough.
    ASSERT_FALSE(m.Contains(key + "!")) << key;
  }
}

}  // namespace
}  // namespace corvid::test
