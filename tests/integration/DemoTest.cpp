#include <gtest/gtest.h>

#include "tests/integration/CorvidProcess.h"

namespace corvid::test {
namespace {

// The demo end to end on its own servers: the first start asks, downloads, reads the configuration and
// reaches the hall; the second finds everything present and asks nothing. One test, since both starts use
// the demo's fixed update-server port.
TEST(Demo, FirstStartDownloadsAndTheSecondFindsNothingToFetch) {
  TempDir data;
  const RunResult first = RunCorvid({"demo", "--data", data.path().string()});
  ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
  EXPECT_EQ(first.Count("count files has being updated."), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: answering yes to \"发现新的资源（"), 1u) << first.out;
  EXPECT_EQ(first.Count("加载游戏配置! url=>http://127.0.0.1:28733/Android/server_out/gameconfig.xml"), 1u);
  EXPECT_EQ(first.Count("demo: HallManager.OnInitOK"), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: manifests at version 1, hall config: {\"title\": \"Corvid demo hall\""), 1u)
      << "the scripts and the config come out of the packaged bundles";
  EXPECT_EQ(first.Count("demo: the hall server says 1/9 \"validated\""), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: the hall server says 1/3 \"welcome to the demo hall\""), 1u);
  EXPECT_EQ(first.Count("demo: done, quitting"), 1u);
  EXPECT_EQ(first.out.find("corvid-demo-key"), std::string::npos) << "the validation key was printed";

  const RunResult second = RunCorvid({"demo", "--data", data.path().string()});
  ASSERT_EQ(second.exitCode, 0) << second.err << second.out;
  EXPECT_EQ(second.Count("Update finish with 0 files."), 1u) << second.out;
  EXPECT_EQ(second.Count("demo: answering yes"), 0u);
  EXPECT_EQ(second.Count("demo: HallManager.OnInitOK"), 1u);
  EXPECT_EQ(second.Count("demo: done, quitting"), 1u);
}

}  // namespace
}  // namespace corvid::test
