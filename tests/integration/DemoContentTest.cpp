#include <gtest/gtest.h>

#include <filesystem>

#include "tests/integration/CorvidProcess.h"
#include "tests/support/LocalHttpServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// The demo package's scripts, manifests, bundles and settings are what `corvid pack` makes of the demo's
// sources, byte for byte: packing them again changes nothing.
TEST(DemoContent, IsWhatThePackerMakesOfItsSources) {
  TempDir out;
  const fs::path source = fs::path(CORVID_SOURCE_DIR) / "content/demo-source";
  const fs::path demo = fs::path(CORVID_SOURCE_DIR) / "content/demo";
  const RunResult r = RunCorvid({"pack", "--assets", (source / "assets").string(), "--groups", (source / "groups.json").string(),
                                 "--scripts", (source / "scripts").string(), "--out", out.path().string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out / "app")) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), out / "app");
    EXPECT_EQ(ReadBytes((demo / relative).string()), ReadBytes(entry.path().string()))
        << relative << " differs: pack content/demo-source again (content/demo-source/README.md)";
    ++files;
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace corvid::test
