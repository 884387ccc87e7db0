/*
 * Checks how the engine's frame loop drives the script events UpdateBeat, LateUpdateBeat and
 * FixedUpdateBeat. Handlers added from Lua either count their calls or leave marks, which Trace
 * returns as name@frame in the order they ran. Changes made to an event during its own dispatch
 * wait until that dispatch ends, and a handler that fails does not stop the ones after it.
 */
#include <gtest/gtest.h>

#include "engine/Component.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// Counts the engine's own fixed steps, so the scripts' count is compared with what really ran and
// not with an assumed number.
struct FixedCounter : kiln::Behaviour {
  int fixed = 0;
  void FixedUpdate() override { ++fixed; }
};

class Pump : public TracedScriptTest {};

TEST_F(Pump, EventsRunEveryFrameWithTheirArguments) {
  auto* counter = kiln::Node::Create("Counter")->AddComponent<FixedCounter>();
  // A handler added with an owner gets it as its first argument, before the times; one added
  // without an owner gets the time first. argsOk stays false after a single mismatch.
  Lua(R"(updates, lates, fixed, argsOk = 0, 0, 0, true
    local owner = {}
    UpdateBeat:Add(function(self, dt, unscaled)
      updates = updates + 1
      argsOk = argsOk and self == owner and dt == kiln.Time.deltaTime and unscaled == kiln.Time.unscaledDeltaTime
    end, owner)
    LateUpdateBeat:Add(function() lates = lates + 1 end)
    FixedUpdateBeat:Add(function(step) fixed = fixed + 1 argsOk = argsOk and step == kiln.Time.fixedDeltaTime end))");
  host.Frames(5);
  EXPECT_EQ(host.Run("return updates"), "ok:5");
  EXPECT_EQ(host.Run("return lates"), "ok:5");
  // Without at least one fixed step, the comparison below would pass as 0 equals 0.
  ASSERT_GT(counter->fixed, 0);
  EXPECT_EQ(host.Run("return fixed"), "ok:" + std::to_string(counter->fixed));
  EXPECT_EQ(host.Run("return argsOk"), "ok:true");
}

TEST(PumpBeforeStart, NothingIsPumpedUntilTheScriptsStart) {
  ScriptHost host;
  host.Frames(2);
  EXPECT_EQ(host.host->components().size(), 2u);  // the transform and the manager: no pump yet
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.Run("n = 0 UpdateBeat:Add(function() n = n + 1 end)"), "ok:nil");
  host.Frames(2);
  EXPECT_EQ(host.Run("return n"), "ok:2");
}

TEST_F(Pump, AddingDuringADispatchTakesEffectAfterIt) {
  // The flag keeps the handler from adding late again in each frame.
  Lua(R"(local added = false
    local function late() mark('late') end
    UpdateBeat:Add(function()
      mark('first')
      if not added then added = true UpdateBeat:Add(late) end
    end))");
  host.Frames(2);
  EXPECT_EQ(Trace(), "first@1 first@2 late@2");
}

TEST_F(Pump, RemovingDuringADispatchTakesEffectAfterIt) {
  // first removes both itself and second, yet second still runs in frame 1 because the running
  // dispatch keeps its handlers. In frame 2 only third is left.
  Lua(R"(local function second() mark('second') end
    local function first()
      mark('first')
      UpdateBeat:Remove(second)
      UpdateBeat:Remove(first)
    end
    UpdateBeat:Add(first)
    UpdateBeat:Add(second)
    UpdateBeat:Add(function() mark('third') end))");
  host.Frames(2);
  EXPECT_EQ(Trace(), "first@1 second@1 third@1 third@2");
}

TEST_F(Pump, FailingHandlerIsLoggedAndTheOthersStillRun) {
  Lua(R"(UpdateBeat:Add(function() mark('before') end)
    UpdateBeat:Add(function() error('handler broke') end)
    UpdateBeat:Add(function() mark('after') end)
    LateUpdateBeat:Add(function() error('late broke') end)
    LateUpdateBeat:Add(function() mark('late') end))");
  host.Frames(2);
  EXPECT_EQ(Trace(), "before@1 after@1 late@1 before@2 after@2 late@2");
  // Two errors in two frames: a failing handler stays registered and is called again.
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "handler broke"), 2u) << log.Dump();
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "late broke"), 2u) << log.Dump();
  for (const auto& m : log.messages())
    if (m.text.find("broke") != std::string::npos) {
      EXPECT_NE(m.text.find("stack traceback"), std::string::npos) << m.text;
    }
}

}  // namespace
}  // namespace corvid::test
