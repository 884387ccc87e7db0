#include <gtest/gtest.h>

#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// A started script host whose scripts record "label@frame" marks.
class Coroutines : public TracedScriptTest {};

TEST_F(Coroutines, StartRunsAtOnceUpToTheFirstWaitWithItsArguments) {
  host.Frames(1);
  // start runs the body before it returns, so the first mark falls in frame 1; a bare step() then
  // waits one frame.
  Lua("co = coroutine.start(function(a, b) mark('in' .. a .. b) coroutine.step() mark('out') end, 1, 2)");
  EXPECT_EQ(Trace(), "in12@1");
  EXPECT_EQ(host.Run("return type(co)"), "ok:thread");
  host.Frames(2);
  EXPECT_EQ(Trace(), "in12@1 out@2");
}

struct WaitCase {
  const char* name;
  double timeScale;
  // Seconds of unscaled time that one scaled second takes, 1 / timeScale.
  double unscaledElapsed;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
class CoroutineWait : public Coroutines, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CoroutineWait, ResumesInTheFirstFrameAfterOneSecondOfScaledTime) {
  host.engine.time().SetTimeScale(GetParam().timeScale);
  host.Frames(2);
  Lua(R"(coroutine.start(function()
    local t0, u0 = kiln.Time.time, kiln.Time.unscaledTime
    coroutine.wait(1)
    waited, unscaled = kiln.Time.time - t0, kiln.Time.unscaledTime - u0
  end))");
  // At half speed a frame adds 0.125 s of scaled time, so one second takes 2.0 * 4 = 8 frames.
  // Stopping one frame short first shows that the wait does not end early. The frame times are
  // exact binary fractions, so the sum is exactly 1.
  const int frames = static_cast<int>(GetParam().unscaledElapsed * 4);  // 4 fps
  host.Frames(frames - 1);
  EXPECT_EQ(host.Run("return waited"), "ok:nil") << "resumed early";
  host.Frames(1);
  EXPECT_EQ(host.Run("return waited"), "ok:1");
  EXPECT_EQ(host.Run("return unscaled"), "ok:" + std::string(GetParam().unscaledElapsed == 1.0 ? "1" : "2"));
}

INSTANTIATE_TEST_SUITE_P(Scales, CoroutineWait,
                         ::testing::Values(WaitCase{"Normal", 1.0, 1.0}, WaitCase{"HalfSpeed", 0.5, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Coroutines, StepWaitsThatManyFrames) {
  host.Frames(2);
  // Started in frame 2, step(3) ends in 5 and the bare step() in 6; a plain yield also resumes one
  // frame later, in 7.
  Lua("coroutine.start(function() coroutine.step(3) mark('three') coroutine.step() mark('one') coroutine.yield() mark('yield') end)");
  host.Frames(6);
  EXPECT_EQ(Trace(), "three@5 one@6 yield@7");
}

// A coroutine started by a per-frame handler counts its frames from that frame too.
TEST_F(Coroutines, StepFromInsideAFrameWaitsWholeFrames) {
  // Frame 1, where the handler starts the coroutine, must not count as waited: step(1) ends in 2,
  // and wait(0.5) takes two frames of 0.25 s, ending in 4.
  Lua(R"(local started = false
    UpdateBeat:Add(function()
      if started then return end
      started = true
      mark('start')
      coroutine.start(function() coroutine.step(1) mark('step1') coroutine.wait(0.5) mark('wait') end)
    end))");
  host.Frames(6);
  EXPECT_EQ(Trace(), "start@1 step1@2 wait@4");
}

struct WwwCase {
  const char* name;
  const char* request;  // a global `req` whose completion is switched by `done = true`
};
void PrintTo(const WwwCase& c, std::ostream* os) { *os << c.name; }
class CoroutineWww : public Coroutines, public ::testing::WithParamInterface<WwwCase> {};

TEST_P(CoroutineWww, ResumesWhenTheRequestIsDone) {
  Lua(std::string("done = false ") + GetParam().request);
  Lua("coroutine.start(function() coroutine.www(req) mark('done') end)");
  host.Frames(3);
  EXPECT_EQ(Trace(), "");
  Lua("done = true");
  host.Frames(1);
  EXPECT_EQ(Trace(), "done@4");
}

// isDone may be a value, here worked out afresh at each read through __index, or a function called
// with the request. Both see the current value of the global done.
INSTANTIATE_TEST_SUITE_P(
    Requests, CoroutineWww,
    ::testing::Values(WwwCase{"Field", "req = setmetatable({}, {__index = function(_, k) if k == 'isDone' then return done end end})"},
                      WwwCase{"Method", "req = {isDone = function(self) return done end}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Coroutines, StopFromOutsideAndFromInside) {
  // inner steps once before stopping itself because start runs the body at once, while the
  // variable inner is still nil. The stop lets the running code go on to its next wait, which
  // never returns. Stopping a coroutine twice, or nil, raises nothing.
  Lua(R"(outer = coroutine.start(function() while true do mark('outer') coroutine.step() end end)
    local inner
    inner = coroutine.start(function()
      coroutine.step()
      mark('inner')
      coroutine.stop(inner)
      coroutine.step()
      mark('inner after stop')
    end))");
  host.Frames(2);
  Lua("coroutine.stop(outer) coroutine.stop(outer) coroutine.stop(nil)");
  host.Frames(3);
  EXPECT_EQ(Trace(), "outer@0 outer@1 inner@1 outer@2");
}

TEST_F(Coroutines, ErrorEndsOnlyThatCoroutineAndIsLoggedWithTraceback) {
  // The failing coroutine is started first, so the marks from frame 1 on show that its error does
  // not keep the other from being resumed.
  Lua(R"(coroutine.start(function() coroutine.step() error('coroutine broke') end)
    coroutine.start(function() for i = 1, 3 do coroutine.step() mark('other') end end))");
  host.Frames(4);
  EXPECT_EQ(Trace(), "other@1 other@2 other@3");
  const auto messages = log.messages();
  size_t errors = 0;
  for (const auto& m : messages)
    if (m.text.find("coroutine broke") != std::string::npos) {
      ++errors;
      EXPECT_EQ(m.level, kiln::LogLevel::Error);
      EXPECT_NE(m.text.find("stack traceback"), std::string::npos) << m.text;
    }
  EXPECT_EQ(errors, 1u) << log.Dump();
}

// A request whose isDone raises is logged with the traceback of the raise, once, and counts as done.
TEST_F(Coroutines, AFailingDoneCheckIsLoggedWithItsTracebackAndEndsTheWait) {
  const std::pair<const char*, const char*> requests[] = {
      {"method", "req = {isDone = function(self)\n  error('request check broke')\nend}"},
      {"field", "req = setmetatable({}, {__index = function()\n  error('request check broke')\nend})"},
  };
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    // Both requests share one host, so the log and trace are emptied between them; the frame
    // number still moves on, and only the label is compared.
    log.Clear();
    Lua("trace = {}");
    Lua(request);
    Lua("coroutine.start(function() coroutine.www(req) mark('resumed') end)");
    host.Frames(2);
    EXPECT_EQ(Trace().substr(0, 7), "resumed");
    const auto messages = log.messages();
    size_t errors = 0;
    for (const auto& m : messages) {
      if (m.text.find("request check broke") == std::string::npos) continue;
      ++errors;
      EXPECT_EQ(m.level, kiln::LogLevel::Error);
      EXPECT_NE(m.text.find("isDone"), std::string::npos) << m.text;
      // The traceback names the line that raised (line 2 of the chunk).
      const size_t traceback = m.text.find("stack traceback:");
      ASSERT_NE(traceback, std::string::npos) << m.text;
      // The search starts at the traceback because error() already puts its own position, with
      // :2:, in front of the message.
      EXPECT_NE(m.text.find(":2:", traceback), std::string::npos) << m.text;
    }
    EXPECT_EQ(errors, 1u) << log.Dump();
  }
}

TEST_F(Coroutines, WaitsOutsideAStartedCoroutineRaise) {
  for (const char* call : {"coroutine.wait(1)", "coroutine.step(1)", "coroutine.www({})"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(host.Run(call).find("must be called inside coroutine.start"), std::string::npos);
    // A coroutine made by coroutine.create counts as outside too. resume returns false and the
    // message, and select(2, ...) picks the message.
    const std::string plain =
        host.Run(std::string("return select(2, coroutine.resume(coroutine.create(function() ") + call + " end)))");
    EXPECT_NE(plain.find("must be called inside coroutine.start"), std::string::npos) << plain;
  }
}

TEST_F(Coroutines, StopAllStopsEveryCoroutineAndLaterOnesStillRun) {
  // All three kinds of wait are pending when the stop comes. Left alone, wait(0.5) would mark in
  // frame 2, so its absence shows that it was dropped with the loops.
  Lua(R"(for i = 1, 3 do coroutine.start(function() while true do coroutine.step() mark('loop' .. i) end end) end
    coroutine.start(function() coroutine.wait(0.5) mark('waiting') end)
    coroutine.start(function() coroutine.www({isDone = false}) end))");
  host.Frames(1);
  EXPECT_EQ(Trace(), "loop1@1 loop2@1 loop3@1");
  host.manager->StopAllCoroutineByLua();
  host.Frames(4);
  EXPECT_EQ(Trace(), "loop1@1 loop2@1 loop3@1");
  Lua("coroutine.start(function() coroutine.step() mark('new') end)");
  host.Frames(1);
  EXPECT_EQ(Trace(), "loop1@1 loop2@1 loop3@1 new@6");
}

// The scripts may stop every coroutine, or close the runtime, from inside a running coroutine or a
// per-frame handler: the running code finishes its step and nothing it stands on goes away under it.
TEST_F(Coroutines, StoppingOrClosingFromInsideTheRuntimeIsSafe) {
  // The coroutine that calls the stop runs on to its own step(), which never returns, and the
  // other one is gone before its first mark.
  Lua(R"(coroutine.start(function() while true do coroutine.step() mark('other') end end)
    coroutine.start(function()
      mark('first')
      Corvid.LuaManager.Instance:StopAllCoroutineByLua()
      mark('after stop')
      coroutine.step()
      mark('never')
    end))");
  EXPECT_EQ(Trace(), "first@0 after stop@0");
  host.Frames(3);
  EXPECT_EQ(Trace(), "first@0 after stop@0");
  // The marks live in the Lua state that this handler closes, so the log is used instead. The
  // close takes effect after the frame, which lets 'still running' come out, and the handler does
  // not run again.
  Lua(R"(UpdateBeat:Add(function()
    Corvid.Util.Log('tick') Corvid.LuaManager.Instance:Close() Corvid.Util.Log('still running') end))");
  host.Frames(1);
  EXPECT_EQ(host.manager->state(), nullptr) << "closed at the end of that frame";
  host.Frames(2);
  EXPECT_EQ(log.Count("tick"), 1u) << log.Dump();
  EXPECT_EQ(log.Count("still running"), 1u) << log.Dump();
}

TEST_F(Coroutines, ClosingOrDestroyingTheManagerWithRunningCoroutinesIsSafe) {
  Lua(R"(coroutine.start(function() while true do coroutine.step() end end)
    coroutine.start(function() coroutine.wait(10) end)
    coroutine.start(function() coroutine.www({isDone = false}) end))");
  host.Frames(1);
  host.manager->Close();
  host.Frames(3);
  // The runtime is already closed here, so destroying the node has to cope with a manager that has
  // no Lua state left.
  kiln::Destroy(host.host);
  host.Frames(2);
  EXPECT_EQ(kiln::Engine::Current()->Find("GameManager"), nullptr);
}

TEST(CoroutinesDestroy, DestroyingTheHostNodeStopsRunningCoroutines) {
  // log is declared before host so that it outlives it. There is no Close() here, so destroying
  // the node must itself end the coroutine.
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  ASSERT_EQ(host.Run("coroutine.start(function() while true do coroutine.step() Corvid.Util.Log('tick') end end)"), "ok:nil");
  host.Frames(2);
  kiln::Destroy(host.host);
  host.Frames(3);
  // Destruction is deferred to the end of the frame, so the next frame still ticks once.
  EXPECT_EQ(log.Count("tick"), 3u) << log.Dump();
}

}  // namespace
}  // namespace corvid::test
