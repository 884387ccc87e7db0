/*
 * Steps the Updater one engine frame at a time and checks how queued callbacks, operations and
 * loadables advance, finish, fail and are given up. Two small subclasses count down their updates
 * and then call Finish, which lets a test choose how many updates an item needs and whether it
 * ends with an error. The queues and the time budget are static members, so several tests finish
 * by checking that a queue is empty again. The fixture registers the shell before it creates the
 * engine, because the engine's start-up is what makes the updater node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "strata/Loadable.h"
#include "strata/Operation.h"
#include "strata/Updater.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Strata::AsyncUpdate;
using Strata::Loadable;
using Strata::LoadableStatus;
using Strata::Operation;
using Strata::OperationStatus;
using Strata::Updater;

// Finishes `steps` updates after it started; counts what the base calls on it.
class StepLoadable : public Loadable {
 public:
  // The countdown ends at zero or below, so a step count of 1 finishes in the first update and 2
  // in the second. The path set here is what the log tests look for: loading and unloading print
  // it in full, a surplus release only its file name.
  explicit StepLoadable(int steps, std::string failWith = {}) : m_steps(steps), m_failWith(std::move(failWith)) {
    pathOrURL = "Assets/Data/step.txt";
  }
  std::string TypeName() const override { return "StepLoadable"; }
  int loads = 0, unloads = 0, completions = 0, unusedCalls = 0;

 protected:
  void OnLoad() override { ++loads; }
  void OnUpdate() override {
    // The status check keeps later updates from counting on and calling Finish a second time. An
    // empty failWith means success; other text becomes the item's error.
    if (status == LoadableStatus::Loading && --m_steps <= 0) Finish(m_failWith);
  }
  void OnUnload() override { ++unloads; }
  void OnComplete() override { ++completions; }
  void OnUnused() override { ++unusedCalls; }

 private:
  int m_steps;
  std::string m_failWith;
};

class StepOperation : public Operation {
 public:
  explicit StepOperation(int steps, std::string failWith = {}) : m_steps(steps), m_failWith(std::move(failWith)) {}
  std::string TypeName() const override { return "StepOperation"; }
  void Update() override {
    // With two steps the first update leaves 1 and the second reaches 0 and finishes; an empty
    // text means success, as for the loadable.
    if (--m_steps <= 0) Finish(m_failWith);
  }

 private:
  int m_steps;
  std::string m_failWith;
};

// An engine whose start-up created the one Updater, as a shell run does.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() {
    // Must come before the engine is made, or its start-up would not know the shell's
    // registrations and no updater would exist.
    Corvid::RegisterShell();
    engine = std::make_unique<kiln::Engine>(VirtualClock(10));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }

  // Declared before the engine, so it is destroyed after it and still captures what the engine
  // logs while shutting down.
  LogCapture log;
  std::unique_ptr<kiln::Engine> engine;
};

TEST_F(SchedulerTest, OneUpdaterSurvivesSceneLoadsAndTakesItsBudgetWhenItStarts) {
  // The static budget is still zero after start-up; the component copies its own value into it
  // when it starts, in the first frame.
  EXPECT_EQ(Updater::maxUpdateTimeSlice, 0.f);
  Frames(1);
  EXPECT_FLOAT_EQ(Updater::maxUpdateTimeSlice, 0.01f);
  // A single-mode load replaces the current scenes, so the updater lasts only because its node
  // lives in the persistent scene. The repeated InitializeOnLoad() must then notice it and not add
  // a second one.
  engine->scenes().LoadSceneFromText(R"({"name": "A", "nodes": [{"name": "x"}]})", "A", kiln::LoadSceneMode::Single);
  Updater::InitializeOnLoad();
  Frames(1);
  kiln::Node* node = engine->Find("Updater");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->scene()->name(), "DontDestroyOnLoad");
  EXPECT_EQ(engine->persistentScene().roots().size(), 1u) << "exactly one updater";
}

// Queued callbacks: `updated` every frame, `completed` once the condition holds; a throwing one is logged
// and dropped; RunAsync runs once.
TEST_F(SchedulerTest, QueuedCallbacks) {
  int updates = 0, completions = 0, async = 0;
  auto update = AsyncUpdate::CreateInstance();
  update->updated = [&] { ++updates; };
  // The condition holds after the third update, so the entry leaves the queue there, and the last
  // two of the five frames add nothing to updates.
  update->isDone = [&] { return updates >= 3; };
  update->completed = [&] { ++completions; };
  Updater::Run(update);
  auto failing = AsyncUpdate::CreateInstance();
  // The throw must neither stop the other entries nor leave this one queued, which the empty
  // Progressing() list confirms below.
  failing->updated = [] { throw std::runtime_error("broken callback"); };
  failing->Run();
  Updater::RunAsync([&] { ++async; });
  Frames(5);
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(async, 1);
  EXPECT_FALSE(update->running);
  EXPECT_TRUE(Updater::Progressing().empty());
  EXPECT_TRUE(log.Contains("broken callback"));
}

TEST_F(SchedulerTest, OperationsFinishOnceAndReportFailures) {
  auto ok = std::make_shared<StepOperation>(2);
  auto bad = std::make_shared<StepOperation>(1, "disk full");
  auto cancelled = std::make_shared<StepOperation>(100);
  std::vector<std::string> completed;
  // The pointers are converted to the base type by hand because a braced list needs one common
  // element type.
  for (auto& op : {std::shared_ptr<Operation>(ok), std::shared_ptr<Operation>(bad), std::shared_ptr<Operation>(cancelled)}) {
    op->completed = [&](const std::shared_ptr<Operation>& o) { completed.push_back(o->error.empty() ? "ok" : o->error); };
    op->Start();
  }
  EXPECT_EQ(ok->status, OperationStatus::Processing);
  // Cancelled before the first frame, yet its callback is not run inside this call; otherwise its
  // entry would come first in the list checked below.
  cancelled->Cancel();
  Frames(4);
  // In the first frame "bad" uses up its single step and is followed by the cancelled one, in the
  // order they were started. "ok" needs a second update and so comes last.
  EXPECT_EQ(completed, (std::vector<std::string>{"disk full", "User Cancel.", "ok"}));
  EXPECT_EQ(ok->status, OperationStatus::Success);
  EXPECT_EQ(bad->status, OperationStatus::Failed);
  // Progress reaches 1 on failure as well, so it tells only that the operation ended and not how.
  EXPECT_FLOAT_EQ(bad->progress, 1.f);
  EXPECT_TRUE(Operation::Processing().empty());
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "Unable to complete StepOperation with error: disk full"), 1u);
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "Unable to complete StepOperation with error: User Cancel."), 1u);
}

// A frame task waits for an operation to finish, or for its completion callbacks to have run.
TEST_F(SchedulerTest, FrameTasksAwaitOperations) {
  auto op = std::make_shared<StepOperation>(3);
  op->Start();
  std::vector<std::string> trace;
  kiln::Node* node = kiln::Node::Create("waiter");
  auto* waiter = node->AddComponent<kiln::Behaviour>();
  // The operation and the trace are passed as parameters and not captured. Parameters are kept in
  // the coroutine's frame, while captures would live in this temporary lambda, which is gone
  // before the task resumes. The trace is a reference to a local that outlives the frames run
  // below.
  waiter->StartTask([](std::shared_ptr<StepOperation> op, std::vector<std::string>& trace) -> kiln::Task {
    co_await *op;
    trace.push_back(op->isCompleted() ? "finished, completed" : "finished");
    co_await op->Completion();
    trace.push_back("completed");
  }(op, trace));
  Frames(6);
  // The first entry's text is left open, since the task may resume before or after the completion
  // callbacks; only the entry after Completion() is fixed.
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1], "completed");
}

TEST_F(SchedulerTest, LoadablesCountReferencesAndUnloadWhenNobodyHoldsThem) {
  auto item = std::make_shared<StepLoadable>(2);
  item->Load();
  // A second load while the first is under way adds a reference and a completion, but does not
  // call OnLoad again.
  item->Load();
  EXPECT_EQ(item->status, LoadableStatus::Loading);
  EXPECT_EQ(item->refer.count, 2);
  Frames(3);
  EXPECT_EQ(item->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(item->loads, 1);
  EXPECT_EQ(item->completions, 2) << "one completion for each caller";
  EXPECT_GT(item->frames, 0);
  EXPECT_TRUE(log.Contains("Load StepLoadable Assets/Data/step.txt."));

  // Loaded again once finished: completed again on the next frame, never loaded twice.
  item->Load();
  Frames(1);
  EXPECT_EQ(item->loads, 1);
  EXPECT_EQ(item->completions, 3);

  // Three releases match the three loads. OnUnused is called once, when the count reaches zero,
  // and the unload itself waits for the next update.
  for (int i = 0; i < 3; ++i) item->Release();
  EXPECT_EQ(item->unusedCalls, 1);
  Frames(1);
  EXPECT_EQ(item->status, LoadableStatus::Unloaded);
  EXPECT_EQ(item->unloads, 1);
  EXPECT_TRUE(log.Contains("Unload StepLoadable Assets/Data/step.txt."));
  EXPECT_TRUE(Loadable::Unused().empty());
}

TEST_F(SchedulerTest, ReleaseAtZeroOnlyWarns) {
  auto item = std::make_shared<StepLoadable>(1);
  item->Release();
  // The count stops at zero instead of going negative, so a surplus release cannot cancel out a
  // later load.
  EXPECT_EQ(item->refer.count, 0);
  EXPECT_EQ(item->status, LoadableStatus::Wait);
  EXPECT_TRUE(Loadable::Unused().empty());
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Warning, "Release StepLoadable step.txt."));
}

TEST_F(SchedulerTest, WantedAgainBeforeTheNextUpdateIsNeverUnloaded) {
  auto item = std::make_shared<StepLoadable>(1);
  item->Load();
  Frames(2);
  item->Release();
  // The release brought the count to zero and this load brings it back to 1 before an update ran,
  // so the pending unload has to be dropped.
  item->Load();
  Frames(3);
  EXPECT_EQ(item->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(item->unloads, 0);
  EXPECT_TRUE(Loadable::Unused().empty());
}

// A failed load logs its error and gives back the reference it took, so nothing holds it any more.
TEST_F(SchedulerTest, AFailedLoadGivesBackItsReference) {
  auto item = std::make_shared<StepLoadable>(1, "not found");
  item->Load();
  Frames(2);
  EXPECT_EQ(item->error, "not found");
  // The caller must not release after a failure: the one reference from Load() is already gone,
  // and the item has been unloaded.
  EXPECT_EQ(item->refer.count, 0);
  EXPECT_EQ(item->status, LoadableStatus::Unloaded);
  EXPECT_TRUE(log.Contains(kiln::LogLevel::Error, "Unable to load StepLoadable Assets/Data/step.txt with error: not found"));
}

TEST_F(SchedulerTest, LoadImmediateIsRefusedByTheBase) {
  StepLoadable item(1);
  EXPECT_THROW(item.LoadImmediate(), std::logic_error);
}

// With no budget, loads and operations stall while queued callbacks still run; the default lets all go on.
TEST_F(SchedulerTest, ABudgetOfZeroStallsLoadsAndOperationsButNotCallbacks) {
  kiln::Node* node = engine->Find("Updater");
  ASSERT_NE(node, nullptr);
  // Set on the component before its first frame, because the static value would be overwritten
  // when the component starts.
  node->GetComponent<Updater>()->_maxUpdateTimeSlice = 0;
  auto item = std::make_shared<StepLoadable>(1);
  item->Load();
  auto op = std::make_shared<StepOperation>(1);
  op->Start();
  int callbacks = 0;
  Updater::RunAsync([&] { ++callbacks; });
  Frames(5);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(item->status, LoadableStatus::Loading);
  EXPECT_EQ(op->status, OperationStatus::Processing);

  // The component has started by now, so from here on the static value is the one in force.
  Updater::maxUpdateTimeSlice = 0.01f;
  Frames(2);
  EXPECT_EQ(item->status, LoadableStatus::SuccessToLoad);
  EXPECT_EQ(op->status, OperationStatus::Success);
}

}  // namespace
}  // namespace corvid::test
