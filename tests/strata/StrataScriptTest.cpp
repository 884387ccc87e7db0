/*
 * Runs Lua snippets in a script host and checks that scripts can use the Strata scheduler,
 * utilities and versions just as native code does. Run() returns a text: "ok:" and the result, or
 * one that contains "error:", so the tests compare strings. Globals set in one snippet stay for
 * the next, which lets a test start work, run frames and then read the outcome.
 */
#include <gtest/gtest.h>

#include "app/ShellRegistration.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// The shell's start-up made the updater before the scripts' host came up.
struct Registered {
  // Wrapping the call in a constructor gives it a place in the fixture's member order, which a
  // plain statement could not have.
  Registered() { Corvid::RegisterShell(); }
};

class StrataScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.Start()); }
  // For snippets that return nothing; a script error shows up as a different text and ends this
  // helper.
  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code; }

  // The order matters: the log is there first, then the shell is registered, and only then is the
  // host built.
  LogCapture log;
  Registered registered;
  ScriptHost host{"function Main() end", 10};
};

TEST_F(StrataScriptTest, ScriptsQueueCallbacksAndReadTheScheduler) {
  Lua(R"(ran = 0
    Strata.Updater.RunAsync(function() ran = ran + 1 end)
    local u = Strata.AsyncUpdate.CreateInstance()
    ticks = 0
    u.updated = function() ticks = ticks + 1 end
    u.isDone = function() return ticks >= 2 end
    u.completed = function() done = true end
    Strata.Updater.Run(u))");
  // Four frames are more than needed: the entry is done after two ticks, so a higher count would
  // mean it stayed queued.
  host.Frames(4);
  EXPECT_EQ(host.Run("return ran"), "ok:1");
  EXPECT_EQ(host.Run("return ticks .. ' ' .. tostring(done)"), "ok:2 true");
  EXPECT_EQ(host.Run("return Strata.Updater.maxUpdateTimeSlice > 0.009"), "ok:true");
  EXPECT_EQ(host.Run("return #Strata.Loadable.Loading"), "ok:0");
  EXPECT_EQ(host.Run("return type(Strata.Updater.busy)"), "ok:boolean");
  EXPECT_NE(host.Run("Strata.Updater.busy = true").find("error:"), std::string::npos) << "busy is read-only";
}

TEST_F(StrataScriptTest, ScriptsReachTheUtility) {
  EXPECT_EQ(host.Run("return Strata.Utility.FormatBytes(1536)"), "ok:1.5 KB");
  EXPECT_EQ(host.Run("return Strata.Utility.buildPath .. '/' .. Strata.Utility.unsupported"), "ok:Bundles/Unsupported");
  EXPECT_EQ(host.Run("return Strata.Utility.GetMD5('')"), "ok:d41d8cd98f00b204e9800998ecf8427e");
  TempDir dir;
  WriteFile(dir / "check.txt", "123456789");
  EXPECT_EQ(host.Run("return Strata.Utility.ComputeCRC32('" + (dir / "check.txt").string() + "')"), "ok:3421780262")
      << "the standard check value, 0xCBF43926";
  // A file that cannot be found gives 0 and raises no script error, so a script cannot tell the
  // two apart from an exception.
  EXPECT_EQ(host.Run("return Strata.Utility.ComputeCRC32('/no/such/file')"), "ok:0");
}

// Scripts start the package's operations and read their results.
TEST_F(StrataScriptTest, ScriptsDriveTheVersions) {
  // customLoadPath has to be set before OnReadAsset, which asks it for the short name. For
  // "Assets/Scenes/Hall.kiln" the pattern takes what stands between the last slash and ".kiln", so
  // "Hall" is registered; other paths give an empty text.
  Lua(R"(op = Strata.Versions.UpdateAsync({})
    op.completed = function(o) heard = o.status end
    Strata.Versions.customLoadPath = function(path) return path:match("([^/]+)%.kiln$") or "" end
    Strata.Versions.OnReadAsset("Assets/Scenes/Hall.kiln"))");
  EXPECT_EQ(host.Run("return Strata.Versions.APIVersion .. ' ' .. Strata.Versions.BinaryData"), "ok:7.3 data.bin");
  // Even an update with an empty list ends in a later frame, which leaves the script time to
  // attach its completed handler.
  EXPECT_EQ(host.Run("return tostring(op.isDone)"), "ok:false");
  host.Frames(2);
  EXPECT_EQ(host.Run("return tostring(op.isDone) .. ' ' .. op.status .. ' ' .. tostring(op.changed) .. ' ' .. heard"),
            "ok:true 2 false 2");
  EXPECT_EQ(host.Run("return Strata.Versions.GetActualPath('Hall')"), "ok:Assets/Scenes/Hall.kiln");
  // The function returns two values. For an unknown path the first is nil and the second is still
  // a table, so its length can be taken without a check.
  EXPECT_EQ(host.Run("local main, deps = Strata.Versions.GetDependencies('nothing') return tostring(main) .. ' ' .. #deps"),
            "ok:nil 0");
  EXPECT_EQ(host.Run("return #Strata.Versions.Manifests .. ' ' .. tostring(Strata.Versions.OfflineMode)"), "ok:0 false");
}

}  // namespace
}  // namespace corvid::test
