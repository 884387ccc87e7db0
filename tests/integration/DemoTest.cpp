#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/integration/CorvidProcess.h"

namespace corvid::test {
namespace {

// The frame a line was logged in, from its "[frame N] " start; -1 when no line has the text.
int64_t FrameOf(const RunResult& run, std::string_view text) {
  for (const std::string& line : run.OutLines())
    if (line.starts_with("[frame ") && line.find(text) != std::string::npos) return std::stoll(line.substr(7));
  return -1;
}

// On the virtual clock a frame waits for the downloads, requests and loads begun before it, so every first
// start reaches the scripts and the hall at the same frames however fast the machine is; only the hall
// server's answers, which nobody waits for, may come at other frames.
void ExpectVirtualFirstStartsAtTheSameFrames() {
  std::vector<int64_t> mains, inits;
  for (int run = 0; run < 5; ++run) {
    TempDir data;
    const RunResult result = RunCorvid({"demo", "--clock", "virtual", "--log-frames", "--data", data.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_EQ(result.Count("count files has being updated."), 1u) << result.out;
    EXPECT_EQ(result.Count("demo: done, quitting"), 1u) << result.out;
    EXPECT_EQ(result.Count("virtual clock:"), 0u) << "nothing should need the limit\n" << result.out;
    mains.push_back(FrameOf(result, "demo: Main() entry"));
    inits.push_back(FrameOf(result, "demo: HallManager.OnInitOK"));
    ASSERT_GT(mains.back(), 1) << result.out;
    ASSERT_GE(inits.back(), mains.back()) << result.out;
  }
  EXPECT_EQ(mains, std::vector<int64_t>(5, mains.front()));
  EXPECT_EQ(inits, std::vector<int64_t>(5, inits.front()));
}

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

  // Here rather than in a test of its own only because of the fixed port.
  ExpectVirtualFirstStartsAtTheSameFrames();
}

}  // namespace
}  // namespace corvid::test
