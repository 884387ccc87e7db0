#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/CorvidProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestPaths.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// The demo package's scripts, manifests, bundles and settings are what `corvid pack` makes of the demo's
// sources, byte for byte: packing them again changes nothing.
TEST(DemoContent, IsWhatThePackerMakesOfItsSources) {
  TempDir out;
  const fs::path source = fs::path(SourceDir()) / "content/demo-source";
  const fs::path demo = fs::path(SourceDir()) / "content/demo";
  const RunResult r = RunCorvid({"pack", "--assets", (source / "assets").string(), "--groups", (source / "groups.json").string(),
                                 "--scripts", (source / "scripts").string(), "--out", out.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The app package's parts, and what the demo's update server serves.
  for (const auto& [packed, shipped] : {std::pair{out / "app", demo}, std::pair{out / "server", demo / "server"}}) {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(packed)) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), packed);
      EXPECT_TRUE(ReadBytes(shipped / relative) == ReadBytes(entry.path()))
          << (shipped / relative) << " differs: pack content/demo-source again (content/demo-source/README.md)";
      ++files;
    }
    EXPECT_GT(files, 0u) << packed;
  }
}

}  // namespace
}  // namespace corvid::test
