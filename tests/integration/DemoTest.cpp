#include <gtest/gtest.h>

#include "tests/integration/CorvidProcess.h"

namespace corvid::test {
namespace {

// The demo as a new user runs it: the scripts start, put the packaged manifest in use, talk to the game
// server that the command runs beside them, and the app quits by itself.
TEST(Demo, RunsThroughAndTalksToTheHallServer) {
  TempDir data;
  const RunResult r = RunCorvid({"demo", "--data", data.path().string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("demo: HallManager.OnInitOK"), 1u) << r.out;
  EXPECT_EQ(r.Count("demo: the hall server says 1/9 \"validated\""), 1u) << r.out;
  EXPECT_EQ(r.Count("demo: the hall server says 1/3 \"welcome to the demo hall\""), 1u);
  EXPECT_EQ(r.Count("demo: the hall answered"), 1u);
  EXPECT_EQ(r.Count("demo: manifests at version 1, hall config: {\"title\": \"Corvid demo hall\""), 1u)
      << "the packaged manifest is in use and the config comes out of its bundle";
  EXPECT_EQ(r.Count("demo: done, quitting"), 1u);
  EXPECT_EQ(r.out.find("corvid-demo-key"), std::string::npos) << "the validation key was printed";
}

}  // namespace
}  // namespace corvid::test
