/*
 * Checks the small helpers that surround a manifest: deriving its name from a file name, judging
 * relative names, CRC-32, and the two JSON records, the version file and the player settings. The
 * tests share no state, and those that touch the disk do so in a temporary directory of their own.
 * The two records treat bad input differently: a damaged version file is logged and deleted, while
 * damaged settings are refused with an error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/Resources.h"
#include "strata/Crc32.h"
#include "strata/FileNames.h"
#include "strata/Manifest.h"
#include "strata/ManifestVersion.h"
#include "strata/PlayerSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

namespace corvid::test {
namespace {

using Strata::ManifestVersion;
using Strata::PlayerSettings;

TEST(ManifestFilesTest, ManifestNamesFromFileNames) {
  // These results fit a split at underscores that drops empty pieces: with two or more pieces the
  // first is the name, otherwise the text comes back whole. So "_ui_1a2b" has the pieces "ui" and
  // "1a2b" and gives "ui", while "__ui__" has one piece and stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"ui_1a2b", "ui"}, {"ui", "ui"},         {"_ui", "_ui"},   {"ui_", "ui_"},   {"__ui__", "__ui__"},
      {"a_b_c", "a"},    {"ui__1a2b", "ui"},  {"_ui_1a2b", "ui"}, {"", ""},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(Strata::ManifestNameOf(file), name) << file;
  EXPECT_EQ(Strata::Manifest::GetVersionFile("Bundles/ui_1a2b"), "Bundles/ui_1a2b.version");
}

TEST(ManifestFilesTest, SafeRelativeNames) {
  // Dots are refused only as a whole path part, so "..x/y.." passes and "a/../../b" does not.
  // Backslashes count as separators and a colon is refused on any platform, which covers drive
  // letters and stream names.
  const std::pair<const char*, bool> cases[] = {
      {"hall_1a2b", true},      {"ui/room_3c4d", true},  {"a.b/c.d", true},     {"./x", true},
      {"..x/y..", true},        {"", false},             {"/etc/passwd", false}, {"\\server\\x", false},
      {"..", false},            {"a/../../b", false},    {"a\\..\\b", false},   {"C:x", false},
      {"c:\\windows", false},   {"a//b", false},         {"a/", false},         {"a/.", false},
      {".", false},             {"file:stream", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(Strata::IsSafeRelativeName(name), safe) << name;
  // The explicit length keeps the NUL inside the view; built from a plain C string it would end at
  // "a", which is a good name.
  EXPECT_FALSE(Strata::IsSafeRelativeName(std::string_view("a\0b", 3)));
}

TEST(ManifestFilesTest, Crc32MatchesZlibAndReadsFilesInBlocks) {
  EXPECT_EQ(Strata::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Strata::Crc32(""), 0u);
  // The second argument is the CRC of the bytes before, so a text hashed in pieces gives the same
  // value as the whole.
  EXPECT_EQ(Strata::Crc32("6789", Strata::Crc32("12345")), 0xCBF43926u);
  TempDir dir;
  std::string big;
  // i * 7 alone repeats every 256 bytes; adding i >> 9 shifts the pattern by one every 512 bytes.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7 + (i >> 9));
  WriteFile(dir / "big.bin", big);
  EXPECT_EQ(Strata::Crc32OfFile(dir / "big.bin"), Strata::Crc32(big));
  // A missing file and a directory both give 0, which is also the CRC of empty text, so 0 alone
  // does not tell a caller that reading failed.
  EXPECT_EQ(Strata::Crc32OfFile(dir / "missing.bin"), 0u);
  EXPECT_EQ(Strata::Crc32OfFile(dir.path()), 0u);
}

TEST(ManifestFilesTest, VersionFileMissingGoodAndSaved) {
  TempDir dir;
  EXPECT_EQ(ManifestVersion::Load(dir / "hall.version"), ManifestVersion{});

  // The crc is above the signed 32-bit range and the size above the unsigned one, so neither may
  // pass through a narrower type. The unknown key "x" is ignored.
  WriteFile(dir / "hall.version", R"({"crc": 3735928559, "size": 6700000000, "version": 12, "appVersion": "1.0.2", "x": null})");
  EXPECT_EQ(ManifestVersion::Load(dir / "hall.version"),
            (ManifestVersion{.crc = 3735928559u, .size = 6700000000, .version = 12, .appVersion = "1.0.2"}));

  const ManifestVersion saved{.crc = 1, .size = 2, .version = -3, .appVersion = "a\"b"};
  // The directory "sub" does not exist yet; Save has to create it.
  ASSERT_EQ(saved.Save(dir / "sub/room.version"), "");
  EXPECT_EQ(ManifestVersion::Load(dir / "sub/room.version"), saved);
  ASSERT_EQ(ManifestVersion{.version = 4}.Save(dir / "sub/room.version"), "");  // replaces
  EXPECT_EQ(ManifestVersion::Load(dir / "sub/room.version").version, 4);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/room.version.tmp"));
}

TEST(ManifestFilesTest, DamagedVersionFileIsLoggedAndDeleted) {
  struct Case {
    const char* text;
    ManifestVersion partial;
  };
  // Text that does not parse yields nothing, even where a crc could be seen in it. In the third
  // case the crc is kept, but the string version is a fault, and size stays at its default
  // although the text gives 9.
  const Case cases[] = {
      {R"({"crc": 5, "version": 7)", {}},
      {"", {}},
      {R"({"crc": 5, "version": "7", "size": 9})", {.crc = 5}},
      {R"(["crc", 5])", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    // Written again for each case, because loading the previous one deleted it.
    WriteFile(dir / "hall.version", c.text);
    EXPECT_EQ(ManifestVersion::Load(dir / "hall.version"), c.partial);
    EXPECT_FALSE(std::filesystem::exists(dir / "hall.version"));
    EXPECT_TRUE(log.Contains("hall.version: damaged version file, deleted")) << log.Dump();
  }
}

TEST(ManifestFilesTest, SettingsRecordFromThePackage) {
  TempDir package;
  PlayerSettings settings;
  // No resources, or no record among them: the defaults.
  ASSERT_EQ(PlayerSettings::Load(nullptr, settings), "");
  EXPECT_EQ(settings, PlayerSettings{});
  kiln::Resources resources(package / "Resources");
  ASSERT_EQ(PlayerSettings::Load(&resources, settings), "");
  EXPECT_EQ(settings, PlayerSettings{});

  const PlayerSettings expected{.assets = {{"hall_1a2b", 0}, {"ui/room_3c4d", 5000000000}},
                                .manifests = {"hall_1a2b", "games"},
                                .offlineMode = true,
                                .binaryMode = true,
                                .simulationMode = false,
                                .version = "1.0.2"};
  WriteFile(package / "Resources/PlayerSettings.json", expected.ToJson());
  // A new Resources is opened now that the record exists; the one above was created while the
  // package held none.
  kiln::Resources fresh(package / "Resources");
  ASSERT_EQ(PlayerSettings::Load(&fresh, settings), "");
  EXPECT_EQ(settings, expected);

  PlayerSettings partial;
  ASSERT_EQ(PlayerSettings::Parse(R"({"version": "2", "binaryMode": true})", partial), "");
  EXPECT_EQ(partial, (PlayerSettings{.binaryMode = true, .version = "2"}));
}

TEST(ManifestFilesTest, DamagedSettingsRecordIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"manifests": ["hall"],)", "not valid JSON"},
      {R"({"offlineMode": 1})", "offlineMode must be true or false"},
      {R"({"assets": [{"name": "a", "offset": -1}]})", "assets[0].offset must be a 64-bit unsigned integer"},
      {R"({"assets": [{"name": "../a"}]})", "assets[0].name \"../a\" is not a safe file name"},
      {R"({"manifests": ["hall", "/etc/hall"]})", "manifests: \"/etc/hall\" is not a safe file name"},
  };
  for (const auto& [text, fault] : cases) {
    PlayerSettings settings{.version = "kept"};
    const std::string error = PlayerSettings::Parse(text, settings);
    EXPECT_NE(error.find(fault), std::string::npos) << text << " -> " << error;
    // Parse leaves its target untouched when it refuses a text.
    EXPECT_EQ(settings.version, "kept") << text;
  }
  TempDir package;
  WriteFile(package / "Resources/PlayerSettings.json", "{\"version\": 3}");
  kiln::Resources resources(package / "Resources");
  PlayerSettings settings{.version = "old"};
  // Load differs from Parse here: on a fault it resets the target to the defaults, so the "old"
  // version is gone.
  EXPECT_EQ(PlayerSettings::Load(&resources, settings), "Resources/PlayerSettings: version must be a string");
  EXPECT_EQ(settings, PlayerSettings{});
}

}  // namespace
}  // namespace corvid::test
