/*
 * Pins the exact results of Strata::Utility: size texts, MD5 digests, directory creation and the
 * platform name. The first two tests compare plain return values, while the directory test works
 * on disk in a temporary folder. The platform test writes a package and starts an engine on it for
 * each case.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Engine.h"
#include "strata/Utility.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Strata::Utility;

TEST(StrataUtility, FormatBytes) {
  // The unit is picked before rounding: 1073741823 is one byte short of 1 GB, so it is divided by
  // 1048576 and 1023.999999 prints as 1024 MB. Trailing zeros are dropped.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},           {-5, "0 B"},         {1, "1 B"},          {512, "512 B"},
      {1023, "1023 B"},     {1024, "1 KB"},      {1536, "1.5 KB"},    {1500000, "1.43 MB"},
      {1048576, "1 MB"},    {1073741824, "1 GB"}, {5368709120, "5 GB"}, {1073741823, "1024 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Utility::FormatBytes(bytes), text) << bytes;
}

TEST(StrataUtility, GetMD5IsLowerCaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(Utility::GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Utility::GetMD5("版本"), "fe2df04a168059a153dcd0f18f75d789");
}

TEST(StrataUtility, CreateDirectoryIfNecessaryCreatesOnlyTheMissingDirectoryPart) {
  TempDir dir;
  const std::string file = (dir / "a/b/c.bin").string();
  EXPECT_TRUE(Utility::CreateDirectoryIfNecessary(file));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
  EXPECT_FALSE(std::filesystem::exists(file));
  // False here means that nothing had to be made.
  EXPECT_FALSE(Utility::CreateDirectoryIfNecessary(file)) << "already there";
}

// The name comes from the app package; an unknown one, or none, is unsupported.
TEST(StrataUtility, PlatformName) {
  EXPECT_EQ(Utility::GetPlatformName(), "Unsupported");
  TempDir dir;
  for (const auto& [platform, name] : {std::pair{"Android", "Android"}, {"iOS", "iOS"}, {"Symbian", "Unsupported"}}) {
    WriteFile(dir / "app.json", std::string(R"({"name": "p", "version": "1.0.0", "versionCode": 1, "platform": ")") +
                                    platform + R"(", "scenes": ["Main"]})");
    WriteFile(dir / "Scenes/Main.kiln", R"({"name": "Main"})");
    // Built after its package is written and destroyed at the end of the pass, so no two engines
    // overlap.
    kiln::Engine engine(VirtualClock(10, dir.path()));
    EXPECT_EQ(Utility::GetPlatformName(), name) << platform;
  }
}

}  // namespace
}  // namespace corvid::test
