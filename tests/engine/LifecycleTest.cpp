// Life cycle of behaviours over engine frames, on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using test::Probe;
using testing::ElementsAre;
using testing::IsEmpty;

// Gives each test its own engine and an empty probe log. Probes write their life cycle steps to
// that shared log, and the tests compare it with the exact order expected.
class LifecycleTest : public testing::Test {
 protected:
  void SetUp() override {
    Probe::Register();
    Probe::Log().clear();
    // 4 frames a second with a fixed step of 1/8 s: exactly two fixed steps a frame after the first.
    engine.time().SetFixedDeltaTime(0.125);
  }
  // Per-frame steps such as Update are logged only when logFrames is set. Most tests leave it off
  // and read the counters instead, so their logs show only life cycle changes.
  Probe* Add(Node* node, std::string label, bool logFrames = false) {
    return node->AddComponent<Probe>(std::move(label), logFrames);
  }
  // Hands over the log and leaves it empty, so each expectation covers only the steps since the
  // previous call.
  std::vector<std::string> TakeLog() { return std::exchange(Probe::Log(), {}); }

  Engine engine{test::VirtualClock(4)};
};

TEST_F(LifecycleTest, StepsRunInEngineOrder) {
  Probe* p = Add(Node::Create("N"), "p", true);
  EXPECT_THAT(TakeLog(), ElementsAre("p:Awake", "p:OnEnable")) << "creation and enable steps run at add time";
  EXPECT_FALSE(p->started());
  engine.RunFrame();  // the first frame has no elapsed time, so no fixed step
  EXPECT_THAT(TakeLog(), ElementsAre("p:Start", "p:Update", "p:LateUpdate"));
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("p:FixedUpdate", "p:FixedUpdate", "p:Update", "p:LateUpdate"));
  // A time scale of 0 stops the fixed steps but not the frames: Update and LateUpdate still run,
  // which brings the count to 3.
  engine.time().SetTimeScale(0);
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("p:Update", "p:LateUpdate")) << "no fixed steps while time stands still";
  EXPECT_EQ(p->updates, 3);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameChildrenFirst) {
  Node* parent = Node::Create("Parent");
  Node* child = Node::Create("Child", parent);
  Probe* parentProbe = Add(parent, "parent");
  Probe* childProbe = Add(child, "child");
  Probe* other = Add(Node::Create("Other"), "other");
  // The raw pointers must not be used once the nodes are gone. A handle turns false at that
  // moment, so it can be asked afterwards.
  Handle<Node> parentHandle = parent, childHandle = child;
  Handle<Probe> probeHandle = childProbe;
  engine.RunFrame();
  TakeLog();

  bool usableUntilEndOfFrame = false;
  // The request is made in the middle of a frame, from another node's behaviour. The hook then
  // clears itself, so it acts in this frame only.
  other->onUpdate = [&](Probe&) {
    Destroy(parent);
    // Still there, marked, for the rest of the frame.
    usableUntilEndOfFrame = parentHandle && parent->destroyPending() && parent->FindChild("Child") == child;
    other->onUpdate = nullptr;
  };
  // This entry marks the end of the frame's normal steps. It must come before every teardown step
  // in the log.
  other->onLateUpdate = [&](Probe&) { Probe::Log().push_back("other:LateUpdate"); other->onLateUpdate = nullptr; };
  engine.RunFrame();
  EXPECT_TRUE(usableUntilEndOfFrame);
  EXPECT_THAT(TakeLog(), ElementsAre("other:LateUpdate", "child:OnDisable", "child:OnDestroy", "parent:OnDisable",
                                     "parent:OnDestroy"));
  EXPECT_FALSE(parentHandle);
  EXPECT_FALSE(childHandle);
  EXPECT_FALSE(probeHandle);
  EXPECT_EQ(engine.Find("Parent"), nullptr);
  (void)parentProbe;
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), IsEmpty()) << "no steps after destruction";
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForItsTime) {
  Node* node = Node::Create("N");
  Add(node, "n");
  Handle<Node> handle = node;
  // Called at time 0, so the node is due at 0.5. It must go in the very frame that reaches this
  // time, not the one after.
  Destroy(node, 0.5);
  engine.RunFrame();  // t = 0
  engine.RunFrame();  // t = 0.25
  EXPECT_TRUE(handle);
  engine.RunFrame();  // t = 0.5
  EXPECT_FALSE(handle);
}

TEST_F(LifecycleTest, ChangesDuringUpdateAreNeitherMissedNorDoubled) {
  Node* a = Node::Create("A");
  Probe* adder = Add(a, "adder");
  Probe* victim = Add(Node::Create("Victim"), "victim");
  Probe* late = Add(Node::Create("Late"), "late");
  engine.RunFrame();
  TakeLog();

  Probe* added = nullptr;
  Node* addedNode = nullptr;
  // Adds and destroys behaviours while the engine is walking through them. Awake and OnEnable run
  // at once, inside this call. Start and the first Update wait for the next frame, and the
  // teardown waits for the end of this one.
  adder->onUpdate = [&](Probe&) {
    added = Add(a, "added");             // a component on an existing node
    addedNode = Node::Create("Fresh");   // a new node with a behaviour
    Add(addedNode, "fresh");
    Destroy(victim->node());
    Destroy(late);                       // a component, not its node
    adder->onUpdate = nullptr;
  };
  int victimUpdates = 0;
  // Whether the victim still gets its Update in this frame is left open, so the check below
  // accepts 0 or 1.
  victim->onUpdate = [&](Probe&) { ++victimUpdates; };
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("added:Awake", "added:OnEnable", "fresh:Awake", "fresh:OnEnable",
                                     "victim:OnDisable", "victim:OnDestroy", "late:OnDisable", "late:OnDestroy"));
  EXPECT_EQ(added->updates, 0) << "added during the walk: its first Update is in the next frame";
  EXPECT_LE(victimUpdates, 1) << "marked for destruction: at most the rest of this frame";
  EXPECT_NE(engine.Find("Late"), nullptr) << "destroying a component keeps its node";

  // Three frames must give exactly three updates: fewer would mean a missed behaviour, more a
  // doubled one.
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("added:Start", "fresh:Start"));
  EXPECT_EQ(added->updates, 3);
  EXPECT_EQ(addedNode->GetComponent<Probe>()->updates, 3);
  EXPECT_EQ(engine.Find("Late")->GetComponent<Probe>(), nullptr);
}

TEST_F(LifecycleTest, DeactivatingANodeDisablesItsSubtree) {
  Node* parent = Node::Create("P");
  Probe* p = Add(parent, "p");
  Probe* c = Add(Node::Create("C", parent), "c");
  engine.RunFrame();
  TakeLog();
  // Disabling goes from parent to child, the reverse of the order used by destruction. It takes
  // effect inside the call, with no frame needed.
  parent->SetActive(false);
  EXPECT_THAT(TakeLog(), ElementsAre("p:OnDisable", "c:OnDisable"));
  EXPECT_FALSE(c->isActiveAndEnabled());
  engine.RunFrame();
  EXPECT_EQ(p->updates, 1);
  // Find does not return nodes that are inactive through their parent.
  EXPECT_EQ(engine.Find("C"), nullptr);
  parent->SetActive(true);
  EXPECT_THAT(TakeLog(), ElementsAre("p:OnEnable", "c:OnEnable"));
  // Disabling one component leaves its node and its parent running: in the next frame p reaches 2
  // updates while c stays at 1.
  c->SetEnabled(false);
  EXPECT_THAT(TakeLog(), ElementsAre("c:OnDisable"));
  engine.RunFrame();
  EXPECT_EQ(p->updates, 2);
  EXPECT_EQ(c->updates, 1);

  // A component added under an inactive node waits for Awake until the node is active.
  parent->SetActive(false);
  TakeLog();
  Probe* sleeper = Add(parent, "sleeper");
  EXPECT_FALSE(sleeper->awake());
  // c was disabled on its own, so activating the parent does not bring it back and it is absent
  // from the log. p gets only OnEnable, since Awake runs once in a component's life.
  parent->SetActive(true);
  EXPECT_THAT(TakeLog(), ElementsAre("p:OnEnable", "sleeper:Awake", "sleeper:OnEnable"));
}

TEST_F(LifecycleTest, PauseAndQuitReachEveryBehaviour) {
  Add(Node::Create("A"), "a");
  Add(Node::Create("B"), "b");
  engine.RunFrame();
  TakeLog();
  engine.SetPaused(true);
  engine.SetPaused(true);
  EXPECT_THAT(TakeLog(), ElementsAre("a:Pause:1", "b:Pause:1")) << "a repeated pause is not reported again";
  engine.SetPaused(false);
  EXPECT_THAT(TakeLog(), ElementsAre("a:Pause:0", "b:Pause:0"));

  // Run refuses to start another frame after this. RunFrame has no such check on its result here,
  // and the two direct calls show that repeated frames do not report the quit again.
  engine.Quit();
  EXPECT_EQ(engine.Run(10, std::nullopt), 0) << "a quit app runs no more frames";
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("a:Quit", "b:Quit")) << "quit is reported once";
}

TEST_F(LifecycleTest, InvokeByRegisteredName) {
  test::LogCapture logs;
  Probe* p = Add(Node::Create("N"), "p");
  engine.RunFrame();  // t = 0
  p->Invoke("Tick", 0.5);
  EXPECT_TRUE(p->IsInvoking("Tick"));
  std::vector<int64_t> tickFrames;
  int seen = 0;
  // Records the frame number whenever the tick count has changed since the last LateUpdate, which
  // turns calls into a list of frames.
  p->onLateUpdate = [&](Probe& self) {
    if (self.ticks != seen) tickFrames.push_back(engine.time().frameCount());
    seen = self.ticks;
  };
  for (int i = 0; i < 4; ++i) engine.RunFrame();  // frames 2..5, t = 0.25 .. 1.0
  EXPECT_THAT(tickFrames, ElementsAre(3)) << "once, at t = 0.5";
  EXPECT_FALSE(p->IsInvoking("Tick"));

  tickFrames.clear();
  // The first number is the delay from now, t = 1.0, and the second the interval. At 0.25 s a
  // frame, an interval of 0.5 s means every second frame.
  p->InvokeRepeating("Tick", 0.25, 0.5);  // due at t = 1.25, 1.75, 2.25 ...
  for (int i = 0; i < 5; ++i) engine.RunFrame();  // frames 6..10, t = 1.25 .. 2.25
  EXPECT_THAT(tickFrames, ElementsAre(6, 8, 10));
  p->CancelInvoke("Tick");
  EXPECT_FALSE(p->IsInvoking("Tick"));
  for (int i = 0; i < 4; ++i) engine.RunFrame();
  EXPECT_EQ(tickFrames.size(), 3u);

  // An unknown name costs a warning, not an exception, so the frame below still runs.
  p->Invoke("NoSuchMethod", 0);
  engine.RunFrame();
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "NoSuchMethod"));

  // A pending call dies with its owner (torn down at the end of the next frame, before the call is due).
  p->Invoke("Tick", 0.5);
  Destroy(p);
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_EQ(tickFrames.size(), 3u);
}

// Out-of-range values from scripts must neither stop scaled time for good nor flood a frame with fixed steps.
TEST_F(LifecycleTest, TimeSettingsStayUsable) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale, expectedScale;
  };
  // The scale is set back to 1 before each case, so an expected 1 means the bad value was ignored.
  // Finite values out of range are clamped instead: -2 becomes 0 and 1e9 becomes 100.
  for (const Case& c : {Case{nan, 1}, Case{-inf, 1}, Case{-2, 0}, Case{1e9, 100}, Case{inf, 100}, Case{2, 2}}) {
    engine.time().SetTimeScale(1);
    engine.time().SetTimeScale(c.scale);
    EXPECT_EQ(engine.time().timeScale(), c.expectedScale) << c.scale;
  }
  // NaN leaves the 0.125 from SetUp in place, while a tiny step is raised to the lower limit.
  engine.time().SetFixedDeltaTime(nan);
  EXPECT_EQ(engine.time().fixedDeltaTime(), 0.125);
  engine.time().SetFixedDeltaTime(1e-12);
  EXPECT_EQ(engine.time().fixedDeltaTime(), 0.0001);

  engine.time().SetFixedDeltaTime(0.125);
  Probe* p = Add(Node::Create("N"), "p");
  // If NaN got into the scaled clock, every later sum would be NaN too, so time must still be
  // finite two frames on.
  engine.time().SetTimeScale(nan);
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_TRUE(std::isfinite(engine.time().time()));
  // Unclamped, this frame would need 0.25 * 10000 / 0.125 = 20000 fixed steps. At the limit of 100
  // it needs at most 200, well within the bound below.
  engine.time().SetTimeScale(1e4);
  engine.RunFrame();
  EXPECT_LE(p->fixedUpdates, 2 + 100 * 3) << "at most the capped delta at the largest scale";
}

}  // namespace
}  // namespace kiln
