/*
 * Drives the timer classes on a virtual clock, where the number of frames run fixes the time
 * exactly. The TimerTest cases register Ticking components with a TimerManager and count their
 * ticks, first through direct calls to Run and then through the manager's own interval. The others
 * check Delay, which hides a node for a while, and UcTimer, which calls a script function once its
 * delay has passed.
 */
#include <gtest/gtest.h>

#include "app/AppFacade.h"
#include "app/Delay.h"
#include "app/ITimerBehaviour.h"
#include "app/ShellRegistration.h"
#include "app/TimerManager.h"
#include "app/UcTimer.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

struct Ticking : kiln::Behaviour, Corvid::ITimerBehaviour {
  int ticks = 0;
  void TimerUpdate() override { ++ticks; }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();
    timers = kiln::Node::Create("GameManager")->AddComponent<Corvid::TimerManager>();
  }
  // Returns the same shared entry that the manager lists, so a test can mark it later and read its
  // tick count.
  std::shared_ptr<Corvid::TimerInfo> Entry(Ticking* target) {
    auto info = std::make_shared<Corvid::TimerInfo>("Ticking", target);
    timers->AddTimerEvent(info);
    return info;
  }
  // Four frames a second, so each frame after the first adds 0.25 s.
  kiln::Engine engine{VirtualClock(4)};
  Corvid::TimerManager* timers = nullptr;
};

TEST_F(TimerTest, MarksDecideWhatARunTicksAndKeeps) {
  timers->SetEnabled(false);  // runs by hand only: a disabled manager never starts its timer
  auto* a = kiln::Node::Create("A")->AddComponent<Ticking>();
  auto* b = kiln::Node::Create("B")->AddComponent<Ticking>();
  auto* c = kiln::Node::Create("C")->AddComponent<Ticking>();
  auto ea = Entry(a), eb = Entry(b), ec = Entry(c);
  timers->AddTimerEvent(ea);  // listed once
  timers->RemoveTimerEvent(eb);
  timers->StopTimerEvent(ec);
  timers->RemoveTimerEvent(std::make_shared<Corvid::TimerInfo>("x", a));  // unlisted: ignored
  timers->Run();
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(b->ticks, 0) << "marked delete before the run: skipped";
  EXPECT_EQ(c->ticks, 0) << "stopped: skipped";
  // Three entries were listed, since adding ea again changed nothing; without eb two remain. The
  // stopped ec stays listed and can be resumed.
  EXPECT_EQ(timers->entries().size(), 2u) << "the deleted entry goes at the end of the run";
  EXPECT_EQ(ea->tick, 1);
  timers->ResumeTimerEvent(ec);
  kiln::Destroy(a->node());
  engine.RunFrame();
  timers->Run();
  EXPECT_EQ(c->ticks, 1);
  EXPECT_EQ(timers->entries().size(), 1u) << "an entry whose target is gone is dropped";
}

TEST_F(TimerTest, TicksFromTheFirstFrameEveryInterval) {
  auto* a = kiln::Node::Create("A")->AddComponent<Ticking>();
  Entry(a);
  engine.RunFrame();  // frame 1, time 0: the first run at once
  EXPECT_EQ(a->ticks, 1);
  for (int i = 0; i < 8; ++i) engine.RunFrame();  // up to time 2.0 on the 4 fps clock
  // Runs at 0, 1.0 and 2.0: the interval is one second until StartTimer changes it.
  EXPECT_EQ(a->ticks, 3);
  timers->StartTimer(0.5f);
  EXPECT_EQ(timers->Interval(), 0.5f);
  for (int i = 0; i < 4; ++i) engine.RunFrame();  // at once, then at +0.5 and +1.0
  // Three more runs, at 2.0, 2.5 and 3.0. Had the old one-second timer gone on beside the new one,
  // there would be more.
  EXPECT_EQ(a->ticks, 6);
  timers->StopTimer();
  for (int i = 0; i < 8; ++i) engine.RunFrame();
  EXPECT_EQ(a->ticks, 6);
}

TEST_F(TimerTest, DelayHidesTheNodeAndItsChildrenThenShowsThem) {
  kiln::Node* panel = kiln::Node::Create("Panel");
  kiln::Node* child = kiln::Node::Create("Child", panel);
  panel->AddComponent<Glasswing::Delay>()->delayTime = 0.5f;
  engine.RunFrame();
  EXPECT_FALSE(panel->activeSelf());
  // The child's own flag is off as well, so showing the panel alone would not bring it back.
  EXPECT_FALSE(child->activeSelf());
  engine.RunFrame();
  EXPECT_FALSE(panel->activeSelf());
  // The wait goes on although the panel that carries the Delay is inactive.
  engine.RunFrame();  // time 0.5
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(child->activeSelf());
}

TEST(UcTimerTest, FiresOncePerStartRecord) {
  ScriptHost host("fired = 0 Alarm = {} function Alarm.Ring() fired = fired + 1 end function Main() end");
  ASSERT_TRUE(host.Start());
  Corvid::AppFacade::Instance().AddManager("LuaScriptMgr", host.manager);
  auto* timer = kiln::Node::Create("Clock")->AddComponent<UcTimer>();
  // The two names together select the script function Alarm.Ring.
  timer->LuaFileName = "Alarm";
  timer->LuaFuncName = "Ring";
  timer->SetDelayTime(1);
  host.Frames(1);
  timer->StartRecord();
  host.Frames(3);  // 0.75 s
  EXPECT_EQ(host.Run("return fired"), "ok:0");
  host.Frames(1);  // 1.0 s
  EXPECT_EQ(host.Run("return fired"), "ok:1");
  host.Frames(8);
  EXPECT_EQ(host.Run("return fired"), "ok:1") << "once per StartRecord";
  timer->StartRecord();
  // Stopped before the delay is over, so the eight frames below, 2 s in all, pass without a call.
  timer->StopRecord();
  host.Frames(8);
  EXPECT_EQ(host.Run("return fired"), "ok:1");
  timer->StartRecord();
  // 1.25 s, enough for the one-second delay: a stopped timer can be started again.
  host.Frames(5);
  EXPECT_EQ(host.Run("return fired"), "ok:2");
}

}  // namespace
}  // namespace corvid::test
