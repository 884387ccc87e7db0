#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/integration/CorvidProcess.h"
#include "tests/support/ScopedEnv.h"

namespace corvid::test {
namespace {

// The port of the update server that the run read its game configuration from; empty when not exactly once.
std::string ConfigPort(const RunResult& r) {
  static const std::regex url(R"(加载游戏配置! url=>http://127\.0\.0\.1:(\d+)/Android/server_out/gameconfig\.xml)");
  std::string port;
  size_t count = 0;
  for (const auto& line : r.OutLines())
    if (std::smatch m; std::regex_search(line, m, url)) port = m[1], ++count;
  return count == 1 ? port : std::string();
}

// The frame a line was logged in, from its "[frame N] " start; -1 when no line has the text.
int64_t FrameOf(const RunResult& run, std::string_view text) {
  for (const std::string& line : run.OutLines())
    if (line.starts_with("[frame ") && line.find(text) != std::string::npos) return std::stoll(line.substr(7));
  return -1;
}

// On the virtual clock a frame waits for the downloads, requests and loads begun before it, so every first
// start reaches the scripts and the hall at the same frames however fast the machine is; only the hall
// server's answers, which nobody waits for, may come at other frames.
TEST(Demo, VirtualFirstStartsReachTheScriptsAtTheSameFrames) {
  std::vector<int64_t> mains, inits;
  for (int run = 0; run < 5; ++run) {
    TempDir data;
    const RunResult result = RunCorvid({"demo", "--clock", "virtual", "--log-frames", "--data", data.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_EQ(result.Count("count files has being updated."), 1u) << result.out;
    EXPECT_EQ(result.Count("demo: done, quitting"), 1u) << result.out;
    EXPECT_EQ(result.Count("virtual clock:"), 0u) << "nothing should need the limit\n" << result.out;
    EXPECT_EQ(result.Count("demo: panels closed, 0 panel assets still held"), 1u) << result.out;
    mains.push_back(FrameOf(result, "demo: Main() entry"));
    inits.push_back(FrameOf(result, "demo: HallManager.OnInitOK"));
    ASSERT_GT(mains.back(), 1) << result.out;
    ASSERT_GE(inits.back(), mains.back()) << result.out;
  }
  EXPECT_EQ(mains, std::vector<int64_t>(5, mains.front()));
  EXPECT_EQ(inits, std::vector<int64_t>(5, inits.front()));
}

// The demo end to end on its own servers: the first start asks, downloads, reads the configuration and
// reaches the hall; the second finds everything present and asks nothing, though its update server got
// another port.
TEST(Demo, FirstStartDownloadsAndTheSecondFindsNothingToFetch) {
  TempDir data;
  const RunResult first = RunCorvid({"demo", "--data", data.path().string()});
  ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
  EXPECT_EQ(first.Count("count files has being updated."), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: answering yes to \"发现新的资源（"), 1u) << first.out;
  EXPECT_NE(ConfigPort(first), "") << first.out;
  EXPECT_EQ(first.Count("demo: HallManager.OnInitOK"), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: manifests at version 1, hall config: {\"title\": \"Corvid demo hall\""), 1u)
      << "the scripts and the config come out of the packaged bundles";
  EXPECT_EQ(first.Count("demo: the hall server says 1/9 \"validated\""), 1u) << first.out;
  EXPECT_EQ(first.Count("demo: the hall server says 1/3 \"welcome to the demo hall\""), 1u);
  EXPECT_EQ(first.Count("demo: done, quitting"), 1u);
  EXPECT_EQ(first.out.find("corvid-demo-key"), std::string::npos) << "the validation key was printed";
  // The visitor's taps at screen points reach the panels' handlers; closing gives every reference back.
  for (const char* line : {"demo: Tables pressed, opening the tables", "demo: the tables panel is up",
                           "demo: Back pressed, going back", "demo: back in the hall panel, which holds 2 panel assets",
                           "demo: panels closed, 0 panel assets still held"})
    EXPECT_EQ(first.Count(line), 1u) << line << "\n" << first.out;

  const RunResult second = RunCorvid({"demo", "--data", data.path().string()});
  ASSERT_EQ(second.exitCode, 0) << second.err << second.out;
  EXPECT_EQ(second.Count("Update finish with 0 files."), 1u) << second.out;
  EXPECT_EQ(second.Count("demo: answering yes"), 0u);
  EXPECT_NE(ConfigPort(second), "") << second.out;
  EXPECT_EQ(second.Count("demo: HallManager.OnInitOK"), 1u);
  EXPECT_EQ(second.Count("demo: done, quitting"), 1u);
}

// Every server of a demo listens on a port of its own: two demos at once both download and reach the hall,
// and each removes the package it made for its run.
TEST(Demo, TwoDemosAtOnceBothReachTheHall) {
  TempDir one, two, temporary;
  const ScopedEnv children("TMPDIR", temporary.path().c_str());  // where each demo makes its package
  auto Start = [](const TempDir& data) {
    return std::async(std::launch::async, [&data] { return RunCorvid({"demo", "--data", data.path().string()}); });
  };
  auto a = Start(one);
  auto b = Start(two);
  const RunResult first = a.get();
  const RunResult second = b.get();
  for (const RunResult* r : {&first, &second}) {
    ASSERT_EQ(r->exitCode, 0) << r->err << r->out;
    EXPECT_EQ(r->Count("demo: answering yes to \"发现新的资源（"), 1u) << r->out;
    EXPECT_EQ(r->Count("demo: HallManager.OnInitOK"), 1u) << r->out;
    EXPECT_EQ(r->Count("demo: done, quitting"), 1u) << r->out;
  }
  EXPECT_NE(ConfigPort(first), ConfigPort(second));
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "a demo left its working folder behind";
}

}  // namespace
}  // namespace corvid::test
