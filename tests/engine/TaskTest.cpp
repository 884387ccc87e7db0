// Frame tasks over engine frames, on the virtual clock at 4 frames a second (0.25 s a frame).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/TaskScheduler.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using test::Probe;
using testing::ElementsAre;

// Records "<frame>:<what>" so each resume is pinned to its frame and phase.
struct Trace {
  // The engine must outlive the trace, so the fixture declares the engine first.
  Engine& engine;
  std::vector<std::string> lines;
  void operator()(const std::string& what) { lines.push_back(std::to_string(engine.time().frameCount()) + ":" + what); }
};

// Sets a flag when the coroutine frame that holds it is destroyed.
struct FrameGuard {
  // Points into the test, so the flag has to outlive the coroutine.
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

class TaskTest : public testing::Test {
 protected:
  void SetUp() override {
    Probe::Register();
    probe = Node::Create("Owner")->AddComponent<Probe>("owner");
    // Marks the behaviour phases so task resumes can be placed among them.
    probe->onUpdate = [this](Probe&) { trace("Update"); };
    probe->onLateUpdate = [this](Probe&) { trace("LateUpdate"); };
    // Runs frame 1 and then drops its marks, so tests begin in frame 1 and the first step of a
    // task is traced as "1:".
    engine.RunFrame();
    trace.lines.clear();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }

  Engine engine{test::VirtualClock(4)};
  Trace trace{engine, {}};
  Probe* probe = nullptr;
};

// Takes the trace by reference, as the other tasks here do, so it must stay alive for as long as
// the task can resume.
Task FramePhases(Trace& trace) {
  trace("start");
  co_await NextFrame();
  trace("next");
  co_await EndOfFrame();
  trace("end");
  co_await NextFrame();
  trace("next");
}

TEST_F(TaskTest, NextFrameAndEndOfFrameResumeInTheirPhases) {
  probe->StartTask(FramePhases(trace));
  Frames(3);
  // NextFrame resumes between Update and LateUpdate of the following frame, and EndOfFrame after
  // LateUpdate of the same frame. The task ends in frame 3, so frame 4 shows only the behaviour's
  // own marks.
  EXPECT_THAT(trace.lines, ElementsAre("1:start", "2:Update", "2:next", "2:LateUpdate", "2:end", "3:Update", "3:next",
                                       "3:LateUpdate", "4:Update", "4:LateUpdate"));
  EXPECT_EQ(engine.tasks().running(), 0u);
}

Task Scaled(Trace& trace, double seconds) {
  co_await WaitSeconds(seconds);
  trace("scaled");
}
Task Real(Trace& trace, double seconds) {
  co_await WaitRealSeconds(seconds);
  trace("real");
}

TEST_F(TaskTest, ScaledWaitsFollowTimeScaleAndRealWaitsDoNot) {
  // Silences the phase marks, so only the tasks write to the trace.
  probe->onUpdate = probe->onLateUpdate = nullptr;
  engine.time().SetTimeScale(0.5);  // 0.125 s of scaled time a frame
  probe->StartTask(Scaled(trace, 1.0));
  probe->StartTask(Real(trace, 1.0));
  Frames(10);
  // Both waits start in frame 1. The real one needs 1.0 / 0.25 = 4 frames and ends in frame 5; the
  // scaled one needs 1.0 / 0.125 = 8 and ends in frame 9.
  EXPECT_THAT(trace.lines, ElementsAre("5:real", "9:scaled"));

  trace.lines.clear();
  engine.time().SetTimeScale(0);
  probe->StartTask(Scaled(trace, 0.25));
  probe->StartTask(Real(trace, 0.25));
  Frames(5);
  // The first ten frames ended at frame 11, so a real wait of 0.25 s is over in frame 12.
  EXPECT_THAT(trace.lines, ElementsAre("12:real")) << "scaled time stands still at time scale 0";
}

Task Until(Trace& trace, const bool& flag) {
  // Captures by reference so that the predicate sees the test change its flag later; a copy would
  // stay false.
  co_await WaitUntil([&flag] { return flag; });
  trace("until");
}

// Has no base class and registers nowhere: a const isDone method is enough for a task to await it.
struct Operation {
  bool done = false;
  bool isDone() const { return done; }
};

Task AwaitOperation(Trace& trace, const Operation& op) {
  co_await op;
  trace("operation");
}

TEST_F(TaskTest, WaitUntilAndAwaitingAnythingWithIsDone) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  bool flag = false;
  Operation op;
  probe->StartTask(Until(trace, flag));
  probe->StartTask(AwaitOperation(trace, op));
  Frames(3);
  EXPECT_TRUE(trace.lines.empty());
  flag = true;
  Frames(1);
  op.done = true;
  Frames(2);
  // Frames 2 to 4 pass with both conditions false. The flag is set after frame 4 and seen in frame
  // 5; the operation is marked done after that and seen in frame 6.
  EXPECT_THAT(trace.lines, ElementsAre("5:until", "6:operation"));
}

Task Child(Trace& trace, bool fail) {
  trace("child start");
  co_await NextFrame();
  trace("child resumed");
  // Thrown after a wait, so the exception has to travel through the suspended parent and not
  // through an ordinary call.
  if (fail) throw std::runtime_error("child broke");
  co_await NextFrame();
  trace("child end");
}

Task Parent(Trace& trace) {
  trace("parent start");
  co_await Child(trace, false);
  trace("parent after child");
  try {
    co_await Child(trace, true);
  } catch (const std::runtime_error& e) {
    trace(std::string("parent caught ") + e.what());
  }
  co_await NextFrame();
  trace("parent end");
}

TEST_F(TaskTest, NestedTasksRunAsOneAndPassErrorsUp) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  probe->StartTask(Parent(trace));
  Frames(6);
  // Moving between parent and child costs no frame: in frame 3 the first child ends, the parent
  // goes on and the second child starts. The error of frame 4 is likewise caught within that
  // frame.
  EXPECT_THAT(trace.lines,
              ElementsAre("1:parent start", "1:child start", "2:child resumed", "3:child end", "3:parent after child",
                          "3:child start", "4:child resumed", "4:parent caught child broke", "5:parent end"));
  EXPECT_EQ(engine.tasks().running(), 0u);
}

Task Throws(Trace& trace, bool* destroyed) {
  // Made before the first wait, so it lives in the coroutine's frame and reports when that frame
  // is destroyed.
  FrameGuard guard{destroyed};
  co_await NextFrame();
  trace("about to throw");
  throw std::runtime_error("task exploded");
}

TEST_F(TaskTest, ExceptionIsLoggedAndEndsOnlyThatTask) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  test::LogCapture logs;
  bool destroyed = false;
  probe->StartTask(Throws(trace, &destroyed));
  // Started after the task that throws and resumed after it in frame 2, which shows that the error
  // did not cut the frame short.
  probe->StartTask(FramePhases(trace));
  Frames(3);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "task exploded"));
  EXPECT_TRUE(destroyed);
  EXPECT_THAT(trace.lines, ElementsAre("1:start", "2:about to throw", "2:next", "2:end", "3:next"));
  EXPECT_EQ(engine.tasks().running(), 0u);
}

// Does not end by itself, so the flag is set only when something else destroys the task.
Task Forever(Trace& trace, const char* name, bool* destroyed) {
  FrameGuard guard{destroyed};
  for (;;) {
    co_await NextFrame();
    trace(name);
  }
}

Task StopsEverything(Trace& trace, Behaviour& owner, bool* destroyed) {
  FrameGuard guard{destroyed};
  co_await NextFrame();
  trace("stopping");
  owner.StopAllTasks();  // this very task among them: it must finish its step first
  trace("still running this step");
  // The stop takes effect at this wait, so the line after it is not reached.
  co_await NextFrame();
  trace("never");
}

TEST_F(TaskTest, StopAllTasksFromInsideARunningTask) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  bool foreverGone = false, stopperGone = false;
  probe->StartTask(Forever(trace, "forever", &foreverGone));
  probe->StartTask(StopsEverything(trace, *probe, &stopperGone));
  Frames(3);
  EXPECT_THAT(trace.lines, ElementsAre("2:forever", "2:stopping", "2:still running this step"));
  EXPECT_TRUE(foreverGone);
  EXPECT_TRUE(stopperGone);
  EXPECT_EQ(engine.tasks().running(), 0u);
}

TEST_F(TaskTest, StopTaskById) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  bool aGone = false, bGone = false;
  const TaskId a = probe->StartTask(Forever(trace, "a", &aGone));
  probe->StartTask(Forever(trace, "b", &bGone));
  Frames(1);
  probe->StopTask(a);
  // Stopped from outside any running step, the task is destroyed within the call.
  EXPECT_TRUE(aGone);
  Frames(1);
  EXPECT_THAT(trace.lines, ElementsAre("2:a", "2:b", "3:b"));
  EXPECT_FALSE(bGone);
  // Before the flag goes out of scope: b's frame sets it when destroyed.
  probe->StopAllTasks();
  EXPECT_TRUE(bGone);
}

TEST_F(TaskTest, TasksEndWithTheirOwner) {
  probe->onUpdate = probe->onLateUpdate = nullptr;
  bool byDestroy = false, byDeactivate = false;
  Probe* other = Node::Create("Other")->AddComponent<Probe>("other");
  probe->StartTask(Forever(trace, "owner", &byDestroy));
  other->StartTask(Forever(trace, "other", &byDeactivate));
  Frames(1);
  Destroy(probe->node());
  other->node()->SetActive(false);
  EXPECT_TRUE(byDeactivate) << "deactivating the node stops its tasks at once";
  EXPECT_FALSE(byDestroy) << "destruction waits for the end of the frame";
  Frames(2);
  EXPECT_TRUE(byDestroy);
  // Destroy is deferred, so the owner's task still gets its step in frame 3, while the other task
  // was stopped before that frame began.
  EXPECT_THAT(trace.lines, ElementsAre("2:owner", "2:other", "3:owner"));
  EXPECT_EQ(engine.tasks().running(), 0u);
}

Task Immediate(Trace& trace) {
  trace("ran");
  co_return;
}

TEST_F(TaskTest, TaskThatEndsInItsFirstStepGetsNoId) {
  // The id 0 stands for no task: it ended before StartTask returned, so there is nothing left to
  // stop.
  EXPECT_EQ(probe->StartTask(Immediate(trace)), 0u);
  EXPECT_EQ(engine.tasks().running(), 0u);
  EXPECT_THAT(trace.lines, ElementsAre("1:ran"));
}

Task UntilThrows(Trace& trace) {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // is no condition.
  co_await WaitUntil([]() -> bool { throw std::runtime_error("predicate broke"); });
  trace("never");
}

TEST_F(TaskTest, ThrowingWaitPredicateEndsOnlyThatTask) {
  test::LogCapture logs;
  probe->StartTask(UntilThrows(trace));
  EXPECT_NO_THROW(Frames(1));
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "predicate broke"));
  EXPECT_EQ(engine.tasks().running(), 0u);
  probe->StartTask(FramePhases(trace));
  Frames(2);
  // The phase marks are left on here, so LateUpdate in frame 2 shows that the frame ran to its
  // end. The new task starts in frame 2, after that frame's phases, and resumes from frame 3 on.
  EXPECT_THAT(trace.lines, ElementsAre("2:Update", "2:LateUpdate", "2:start", "3:Update", "3:next", "3:LateUpdate",
                                       "3:end", "4:Update", "4:next", "4:LateUpdate"))
      << "the frame went on and later tasks still run";
}

}  // namespace
}  // namespace kiln
