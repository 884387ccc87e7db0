// Packs a small project and reads every output back with the client's own readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdio>

#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "strata/Crc32.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PackedData.h"
#include "strata/PlayerSettings.h"
#include "strata/UnpackArchive.h"
#include "strata/UnpackTarget.h"
#include "tests/pack/PackFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Eight lower-case digits with leading zeros, so 0xAB gives "000000ab"; the ninth char holds the
// terminating null.
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The readers under test load through the engine, so the fixture keeps one alive for the length of
// a test.
class PackOutputTest : public PackFixture {
 protected:
  // Unloading goes through static calls, not through a member of the fixture, so it covers bundles
  // a test did not unload itself, also when a failed ASSERT ended it early. It runs before the
  // fixture's members are destroyed, while the engine and the packed files still exist.
  void TearDown() override {
    kiln::AssetBundle::UnloadAllAssetBundles(true);
    kiln::AssetBundle::UnloadUnusedAssets();
  }

  // A function that returns a value cannot use ASSERT, so a failed load is recorded and the
  // manifest is returned as Load left it; the test goes on with that.
  Strata::Manifest LoadManifest(const std::filesystem::path& file) {
    Strata::Manifest manifest;
    EXPECT_EQ(manifest.Load(file), "");
    return manifest;
  }

  // A missing asset and one of another type both end as a null cast and give the marker text, so
  // the comparison in the test fails with the asset's name in its output instead of crashing. The
  // bundle itself must not be null.
  std::string EntryText(kiln::AssetBundle* bundle, std::string_view name) {
    auto* text = dynamic_cast<kiln::TextAsset*>(bundle->LoadAsset(name));
    return text ? std::string(text->text()) : "<no text asset " + std::string(name) + ">";
  }

  // Declared before the engine, so it is built first and destroyed last, and covers the engine's
  // own start and end.
  LogCapture logs;
  kiln::Engine engine{VirtualClock(4)};
};

TEST_F(PackOutputTest, ServedManifestsVersionFilesAndBundlesReadBack) {
  ASSERT_EQ(Pack(Groups(false), out), "");

  for (const char* name : {"base", "extra_5"}) {
    SCOPED_TRACE(name);
    const auto manifestFile = served / name;
    // The version file sits beside the manifest under the same name plus ".version" and describes
    // the manifest file itself: its CRC and its size in bytes.
    const Strata::ManifestVersion version = Strata::ManifestVersion::Load(manifestFile.string() + ".version");
    EXPECT_EQ(version.crc, Strata::Crc32OfFile(manifestFile));
    EXPECT_EQ(version.size, static_cast<int64_t>(std::filesystem::file_size(manifestFile)));
    Strata::Manifest manifest = LoadManifest(manifestFile);
    EXPECT_EQ(version.version, manifest.version);
    EXPECT_EQ(version.appVersion, manifest.appVersion);

    // Every bundle file is where its record says, with the record's size and CRC, and loads as a bundle
    // holding exactly the record's assets, the main asset first.
    for (const Strata::ManifestBundle& record : manifest.bundles()) {
      SCOPED_TRACE(record.name);
      const auto file = served / record.nameWithAppendHash;
      ASSERT_TRUE(std::filesystem::exists(file));
      EXPECT_EQ(record.size, static_cast<int64_t>(std::filesystem::file_size(file)));
      EXPECT_EQ(record.crc, Strata::Crc32OfFile(file));
      kiln::AssetBundle* bundle = kiln::AssetBundle::LoadFromFile(file);
      ASSERT_NE(bundle, nullptr) << logs.Dump();
      // Copied into strings so that it compares with the bundle's list, order included. front()
      // needs at least one asset, which holds because a bundle whose patterns match nothing is
      // refused by the pack.
      std::vector<std::string> assets(record.assets.begin(), record.assets.end());
      EXPECT_EQ(bundle->GetAllAssetNames(), assets);
      EXPECT_EQ(bundle->mainAssetName(), assets.front());
      // Unloaded within the round, since "rest" is loaded again further down.
      bundle->Unload(true);
    }
  }

  Strata::Manifest base = LoadManifest(served / "base");
  EXPECT_EQ(base.version, 7);
  EXPECT_EQ(base.appVersion, "2.0.0");  // the grouping file's version when the manifest names none
  const auto& bundles = base.bundles();
  ASSERT_EQ(bundles.size(), 4u);
  // An id is the bundle's position in the manifest, which follows the grouping file: config 0, ui
  // 1, rest 2, lua 3.
  for (size_t i = 0; i < bundles.size(); ++i) EXPECT_EQ(bundles[i].id, static_cast<int32_t>(i));
  // Without a "nameWithAppendHash" in the grouping file, the file name is the bundle name, an
  // underscore and the CRC as eight hex digits. "icons" below sets the name itself and gets no
  // CRC.
  EXPECT_EQ(bundles[0].nameWithAppendHash, "config_" + Hex8(bundles[0].crc));

  // The first bundle whose pattern takes an asset gets it; the catch-all only gets the leftovers.
  EXPECT_EQ(base.GetBundle("Assets/Config/config.xml")->name, "config");
  // The same picture is also in "icons" of "extra_5": an asset is taken once within a manifest,
  // not once across all of them.
  EXPECT_EQ(base.GetBundle("Assets/UI/Icons/close.png")->name, "ui");
  EXPECT_EQ(base.GetBundle("Assets/Other/readme.txt")->name, "rest");
  // By bytes "Icons/close.png" would sort ahead of "Login.prefab"; the prefab leads because the
  // grouping file names it as the main asset.
  EXPECT_THAT(std::vector<std::string>(bundles[1].assets.begin(), bundles[1].assets.end()), ElementsAre("Assets/UI/Login.prefab", "Assets/UI/Icons/close.png"));

  // The order is that of the grouping file's list, not that of the ids, where config comes first.
  // "ui" depends on "config" too, yet "config" appears once.
  std::vector<std::string> dependencies;
  for (const Strata::ManifestBundle* dependency : base.GetDependencies(base.GetBundle("rest")))
    dependencies.push_back(dependency->name);
  EXPECT_THAT(dependencies, ElementsAre("ui", "config"));

  kiln::AssetBundle* rest = kiln::AssetBundle::LoadFromFile(served / base.GetBundle("rest")->nameWithAppendHash);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(EntryText(rest, "Assets/Other/readme.txt"), "read me");

  Strata::Manifest extra = LoadManifest(served / "extra_5");
  EXPECT_EQ(extra.appVersion, "1.9");
  EXPECT_EQ(extra.GetBundle("icons")->nameWithAppendHash, "icons_fixed");

  // A served-only manifest stays out of the app package.
  EXPECT_FALSE(std::filesystem::exists(packaged / "extra_5"));
}

TEST_F(PackOutputTest, PackagedBundlesShipLooseOrInsideDataBin) {
  // Each mode gets its own folder, so a data.bin or loose bundle from one cannot be mistaken for
  // output of the other.
  for (const bool binaryMode : {false, true}) {
    SCOPED_TRACE(binaryMode ? "binary mode" : "loose bundles");
    TempDir scratch;
    const auto target = scratch / "out";
    const auto app = target / "app/StreamingAssets/Bundles";
    ASSERT_EQ(Pack(Groups(binaryMode), target), "");

    // Read as the shell reads it: the built-in resource of the app package.
    kiln::Resources resources(target / "app/Resources");
    Strata::PlayerSettings settings;
    ASSERT_EQ(Strata::PlayerSettings::Load(&resources, settings), "");
    // "extra_5" is not marked packaged, so the app is not told about it.
    EXPECT_THAT(settings.manifests, ElementsAre("base"));
    EXPECT_EQ(settings.binaryMode, binaryMode);
    EXPECT_EQ(settings.version, "2.0.0");

    // The packaged manifest is the served one, byte for byte, with its version file.
    EXPECT_EQ(ReadBytes(app / "base"), ReadBytes(target / "server/Android/base"));
    EXPECT_EQ(Strata::ManifestVersion::Load(app / "base.version").crc, Strata::Crc32OfFile(app / "base"));

    Strata::Manifest manifest = LoadManifest(app / "base");
    std::vector<std::string> names;
    for (const Strata::AssetLocation& location : settings.assets) names.push_back(location.name);
    // "ui" is marked not packaged: it stays a download.
    EXPECT_THAT(names, ElementsAre(manifest.GetBundle("config")->nameWithAppendHash,
                                   manifest.GetBundle("rest")->nameWithAppendHash,
                                   manifest.GetBundle("lua")->nameWithAppendHash));
    EXPECT_FALSE(std::filesystem::exists(app / manifest.GetBundle("ui")->nameWithAppendHash));

    for (const Strata::AssetLocation& location : settings.assets) {
      SCOPED_TRACE(location.name);
      // Gets the bundle name back from the file name: "config_0000abcd" is cut at the first
      // underscore to "config". This works only while the packaged bundles have no underscore in
      // their own names.
      const Strata::ManifestBundle* record = manifest.GetBundle(location.name.substr(0, location.name.find('_')));
      ASSERT_NE(record, nullptr);
      kiln::AssetBundle* bundle = nullptr;
      if (binaryMode) {
        EXPECT_FALSE(std::filesystem::exists(app / location.name));
        std::string bytes;
        // The settings give only where a bundle starts in data.bin; its length comes from the
        // manifest record. A wrong offset or size shows up in the CRC of the bytes read.
        ASSERT_EQ(Strata::ReadPackedBundle(app / "data.bin", location.offset, record->size, bytes), "");
        EXPECT_EQ(Strata::Crc32(bytes), record->crc);
        bundle = kiln::AssetBundle::LoadFromFile(app / "data.bin", location.offset);
      } else {
        // A loose bundle is a file of its own and starts at its first byte.
        EXPECT_EQ(location.offset, 0u);
        EXPECT_EQ(Strata::Crc32OfFile(app / location.name), record->crc);
        bundle = kiln::AssetBundle::LoadFromFile(app / location.name);
      }
      ASSERT_NE(bundle, nullptr) << logs.Dump();
      EXPECT_EQ(bundle->mainAssetName(), *record->assets.begin());
    }
    EXPECT_EQ(std::filesystem::exists(app / "data.bin"), binaryMode);
    // Must come before the end of the round: `scratch` goes out of scope there, along with the
    // files these bundles were loaded from, and the next round loads bundles with the same
    // content.
    kiln::AssetBundle::UnloadAllAssetBundles(true);
  }
}

TEST_F(PackOutputTest, UnpackArchiveHoldsTheChosenBundlesUnderTheirFileNames) {
  ASSERT_EQ(Pack(Groups(false), out), "");
  Strata::Manifest manifest = LoadManifest(served / "base");

  Strata::UnpackArchiveReader reader;
  ASSERT_TRUE(reader.Open(served / "ui.unpack")) << reader.error();
  std::vector<std::string> bundles;
  Strata::UnpackRecord record;
  // The loop ends both at the end of the archive and on a read error; only the check of error()
  // after it tells the two apart.
  while (reader.Next(record) == Strata::UnpackArchiveReader::Step::Record) {
    SCOPED_TRACE(record.bundleName);
    bundles.push_back(record.bundleName);
    // The unpack step checks records against the loaded manifest by bundle name.
    const Strata::ManifestBundle* bundle = manifest.GetBundle(record.bundleName);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(record.fileName, bundle->nameWithAppendHash);
    EXPECT_EQ(record.crc, bundle->crc);
    EXPECT_EQ(record.size, bundle->size);
    const auto extracted = dir / "extracted" / record.fileName;
    Strata::UnpackTarget target(dir / "extracted", record.fileName);
    // ExtractTo is given no record, so it works on the one Next returned last and has to be called
    // before the next step.
    ASSERT_EQ(reader.ExtractTo(target), "");
    EXPECT_EQ(ReadBytes(extracted), ReadBytes(served / record.fileName));
  }
  EXPECT_EQ(reader.error(), "");
  // The order is that of the "unpack" entry, which lists ui before config, not that of the
  // manifest.
  EXPECT_THAT(bundles, ElementsAre("ui", "config"));
}

// The script tree is a bundle: the path list is its main asset, the scripts keep their tree paths, and
// nothing of it is written loose into the app.
TEST_F(PackOutputTest, ScriptTreeIsABundle) {
  ASSERT_EQ(Pack(Groups(false), out), "");
  EXPECT_FALSE(std::filesystem::exists(out / "app/Assets"));
  Strata::Manifest manifest = LoadManifest(served / "base");
  kiln::AssetBundle* bundle = kiln::AssetBundle::LoadFromFile(served / manifest.GetBundle("lua")->nameWithAppendHash);
  ASSERT_NE(bundle, nullptr) << logs.Dump();
  // After the main asset the scripts follow in byte order, each with ".txt" added to its name.
  // "notes.md" from the same folder is absent, as only .lua files are taken.
  EXPECT_THAT(bundle->GetAllAssetNames(),
              ElementsAre("Assets/AssetBundle/lua/luapath.txt", "Assets/AssetBundle/lua/lua_64/A/Main.lua.txt",
                          "Assets/AssetBundle/lua/lua_64/Logic/Hall.lua.txt",
                          "Assets/AssetBundle/lua/lua_64/Main.lua.txt"));
  // Shortest first: "A/Main.lua" sorts before "Main.lua" by bytes, and would then take every lookup of
  // "Main" through the loader's first-substring match.
  EXPECT_EQ(EntryText(bundle, "Assets/AssetBundle/lua/luapath.txt"), R"(["Main.lua", "A/Main.lua", "Logic/Hall.lua"])");
  EXPECT_EQ(EntryText(bundle, "Assets/AssetBundle/lua/lua_64/Logic/Hall.lua.txt"), "return 'hall'");
  // GetBundle takes an asset path as well as a bundle name, so a script can be traced to the
  // bundle that holds it.
  EXPECT_EQ(manifest.GetBundle("Assets/AssetBundle/lua/lua_64/Main.lua.txt")->name, "lua");
}

TEST_F(PackOutputTest, TheSameInputGivesTheSameBytes) {
  // Binary mode, so that data.bin with its offsets is part of the comparison.
  ASSERT_EQ(Pack(Groups(true), dir / "first"), "");
  // File times must not reach the output.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "project"))
    if (entry.is_regular_file())
      std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
  ASSERT_EQ(Pack(Groups(true), dir / "second"), "");
  const auto first = Snapshot(dir / "first");
  // Keeps the equality below from passing on two nearly empty folders.
  EXPECT_GT(first.size(), 10u);
  EXPECT_EQ(first, Snapshot(dir / "second"));

  // Two packs in the same second agree whatever the entry times are; the bundles of a later day only
  // agree when no entry carries the time of packing.
  Strata::Manifest manifest = LoadManifest(dir / "first/server/Android/base");
  for (const Strata::ManifestBundle& record : manifest.bundles()) {
    int error = 0;
    // A bundle file is a ZIP archive, so its entry times can be read with libzip directly.
    zip_t* archive = zip_open((dir / "first/server/Android" / record.nameWithAppendHash).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_stat_t stat;
      ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
      // ZIP entry times start at 1980-01-01, which is 315532800 in Unix seconds. The limit lies
      // 467200 seconds later, a little over five days, so a fixed earliest time passes in whatever
      // time zone it is read, and the time of packing does not.
      EXPECT_LT(stat.mtime, 316000000) << stat.name << " carries a time after 1980-01-06";
    }
    zip_discard(archive);
  }
}

TEST_F(PackOutputTest, ChangedContentChangesOnlyItsBundlesName) {
  ASSERT_EQ(Pack(Groups(false), dir / "first"), "");
  // Only the content changes; the path stays, so the grouping still puts the file into "config".
  WriteFile(dir / "project/Assets/Config/config.xml", "<config changed='1'/>");
  ASSERT_EQ(Pack(Groups(false), dir / "second"), "");
  Strata::Manifest first = LoadManifest(dir / "first/server/Android/base");
  Strata::Manifest second = LoadManifest(dir / "second/server/Android/base");
  EXPECT_NE(first.GetBundle("config")->nameWithAppendHash, second.GetBundle("config")->nameWithAppendHash);
  // "ui" depends on "config" but keeps its name: the name follows the bundle's own bytes, and a
  // change in a dependency does not reach them.
  EXPECT_EQ(first.GetBundle("ui")->nameWithAppendHash, second.GetBundle("ui")->nameWithAppendHash);
  // The manifest records the new name and CRC of "config", so its own bytes change, and with them
  // the CRC in its version file.
  EXPECT_NE(Strata::ManifestVersion::Load(dir / "first/server/Android/base.version").crc,
            Strata::ManifestVersion::Load(dir / "second/server/Android/base.version").crc);
}

}  // namespace
}  // namespace corvid::test
