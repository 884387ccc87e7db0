#include <gtest/gtest.h>

#include <functional>

#include "tests/integration/PackageFixture.h"

namespace corvid::test {
namespace {

struct BrokenCase {
  const char* name;
  std::function<void(const PackageCopy&)> breakIt;
  std::vector<std::string> extra;
  const char* mentioned;  // what the one stderr line must name
  const char* hidden = nullptr;  // what it must not show
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenPackage : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPackage, EndsWithOneStderrLineAndNonZeroExit) {
  const BrokenCase& c = GetParam();
  PackageCopy package;
  c.breakIt(package);
  std::vector<std::string> args = {"--frames", "5"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const RunResult r = package.Run(args);
  EXPECT_NE(r.exitCode, 0);
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
  if (c.hidden) {
    EXPECT_EQ(r.err.find(c.hidden), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.Count("资源初始化结束"), 0u);
}

const auto kIntact = [](const PackageCopy&) {};

INSTANTIATE_TEST_SUITE_P(
    Packages, BrokenPackage,
    ::testing::Values(
        BrokenCase{"NoAppJson", [](const PackageCopy& p) { std::filesystem::remove(p.root() / "app.json"); }, {},
                   "app.json"},
        BrokenCase{"MalformedScene", [](const PackageCopy& p) { WriteFile(p.root() / "Scenes/Main.kiln", "{\"name\": "); },
                   {}, "Main"},
        BrokenCase{"UnknownComponentInScene",
                   [](const PackageCopy& p) {
                     WriteFile(p.root() / "Scenes/Main.kiln",
                               R"({"name": "Main", "nodes": [{"name": "GameManager", "components": [{"type": "Corvid.Nope"}]}]})");
                   },
                   {}, "Corvid.Nope"},
        BrokenCase{"UnknownScene", kIntact, {"--scene", "Nowhere"}, "Nowhere"},
        BrokenCase{"SetUnknownType", kIntact, {"--set", "Corvid.Nope.x=1"}, "Corvid.Nope"},
        BrokenCase{"SetUnknownField", kIntact, {"--set", "Corvid.GameManager.nope=1"}, "nope"},
        BrokenCase{"SetWithoutField", kIntact, {"--set", "novalue"}, "novalue"},
        // The value may be a key: a mistyped field name must not echo it.
        BrokenCase{"SetMistypedKeyField", kIntact, {"--set", "NetGServer.ValidateKy=hunter2"}, "ValidateKy", "hunter2"},
        BrokenCase{"SetUnknownTypeWithValue", kIntact, {"--set", "Nope.key=hunter2"}, "Nope", "hunter2"},
        BrokenCase{"BadScreen", kIntact, {"--screen", "12by3"}, "12by3"},
        BrokenCase{"MissingInputFile", kIntact, {"--input", "/nonexistent/input.jsonl"}, "input.jsonl"}),
    [](const auto& info) { return std::string(info.param.name); });

// Limits that would end the run at once or never are refused before anything runs.
TEST(BrokenPackage, RefusesRunLimitsThatCannotEndARun) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "-1"}, {"--frames", "0"},   {"--frames", "2.5"},  {"--seconds", "nan"},
      {"--seconds", "-5"}, {"--seconds", "0"}, {"--seconds", "inf"}, {"--seconds", "2x"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    PackageCopy package;
    const RunResult r = package.Run(args);
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find(args[0] + ": expected "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("above 0, not " + args[1]), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(BrokenPackage, MissingContentFolder) {
  TempDir dir;
  const RunResult r = RunPackage(dir / "absent", dir / "data", {"--frames", "1"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
}

}  // namespace
}  // namespace corvid::test
