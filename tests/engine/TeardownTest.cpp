// Behaviours that destroy, reload, reparent or toggle things from inside their own life-cycle steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/TaskScheduler.h"
#include "engine/Transform.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using test::Probe;
using testing::ElementsAre;

// Two probes on A (a1, a2), one on its child C, one on a second root B.
constexpr const char* kTwoRoots = R"({"name": "Inline", "nodes": [
  {"name": "A", "components": [{"type": "TestProbe", "fields": {"label": "a1"}},
                               {"type": "TestProbe", "fields": {"label": "a2"}}],
   "children": [{"name": "C", "components": [{"type": "TestProbe", "fields": {"label": "c"}}]}]},
  {"name": "B", "components": [{"type": "TestProbe", "fields": {"label": "b"}}]}
]})";

// Each test gets its own engine but shares the probes' static log. The engine is a member, so it
// is destroyed after TearDown, and probes that end with it still write to the log. That is why the
// log is emptied in SetUp and not at the end.
class TeardownTest : public testing::Test {
 public:
  void SetUp() override {
    Probe::Register();
    Probe::Log().clear();
  }
  // The hook is static and often captures a test's locals by reference, so it must not survive
  // into the next test.
  void TearDown() override { Probe::awakeHook = nullptr; }
  // Returns the entries so far and leaves the log empty, so each call covers just the steps since
  // the last one.
  std::vector<std::string> TakeLog() { return std::exchange(Probe::Log(), {}); }
  static size_t Count(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
  }
  Probe* ProbeOf(std::string_view node) { return engine.Find(node)->GetComponent<Probe>(); }

  // Declared before scenes, which is a reference taken from it.
  Engine engine{test::VirtualClock(4, test::Fixture("engine-app"))};
  SceneManager& scenes = engine.scenes();
};

// A destruction step that loads a scene at once tears down (again) the tree it is part of.
TEST_F(TeardownTest, SceneLoadFromOnDestroyRunsEveryStepOnce) {
  struct Case {
    const char* name;
    std::function<void(TeardownTest&)> trigger;
  };
  const Case cases[] = {
      {"while a scene load unloads it", [](TeardownTest& t) { t.scenes.LoadScene("Second"); }},
      {"while the end of frame destroys it",
       [](TeardownTest& t) {
         Destroy(t.engine.Find("GameManager"));
         t.engine.RunFrame();
       }},
  };
  // Both triggers end with GameManager's OnDestroy loading "Second" from inside the teardown of
  // "Main". The first is already loading "Second", so that load nests in itself; the second
  // reaches the hook from the frame's deferred destruction.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenes.LoadScene("Main");
    int loads = 0;
    // Loads on the first call only, so a step that wrongly ran twice would show up as a count of 2
    // below and not as endless recursion.
    ProbeOf("GameManager")->onDestroy = [&](Probe&) {
      if (!loads++) scenes.LoadScene("Second");
    };
    // Drops what loading "Main" recorded, so the counts cover the trigger alone.
    TakeLog();
    c.trigger(*this);
    const auto log = TakeLog();
    EXPECT_EQ(Count(log, "manager:OnDestroy"), 1u);
    EXPECT_EQ(Count(log, "button:OnDestroy"), 1u);
    EXPECT_EQ(scenes.GetSceneByName("Main"), nullptr);
    EXPECT_NE(engine.Find("Level"), nullptr);
    engine.RunFrame();
  }
}

// The first Awake of the build replaces the scene being built. a1 was never enabled, so it gets
// OnDestroy without OnDisable, and a2, c and b leave no entry at all. The interrupted load still
// returns its own scene, now unloaded.
TEST_F(TeardownTest, SceneLoadFromAwakeEndsTheBuildItInterrupts) {
  std::string sceneOfA1;
  Probe::awakeHook = [&](Probe& p) {
    // The hook also runs for the probe that "Second" wakes; without this check that Awake would
    // load the scene again, without end.
    if (p.label != "a1") return;
    scenes.LoadScene("Second");
    sceneOfA1 = p.node()->scene()->name();  // the node's scene is unloaded but still readable this frame
  };
  // The reference is read only before RunFrame, while the unloaded scene can still be used.
  Scene& built = scenes.LoadSceneFromText(kTwoRoots, "inline", LoadSceneMode::Single);
  EXPECT_THAT(TakeLog(), ElementsAre("a1:Awake", "a1:OnDestroy", "level:Awake", "level:OnEnable"))
      << "what the load tore down is never woken afterwards";
  EXPECT_EQ(built.name(), "Inline");
  EXPECT_FALSE(built.isLoaded());
  EXPECT_EQ(sceneOfA1, "Inline");
  EXPECT_EQ(scenes.GetActiveScene()->name(), "Second");
  engine.RunFrame();
}

// A component added by OnDestroy wakes and is enabled at once, then goes through its own teardown
// in the same pass. It never reaches Start.
TEST_F(TeardownTest, ComponentAddedDuringTeardownIsTornDownWithItsNode) {
  Node* node = Node::Create("N");
  Probe* first = node->AddComponent<Probe>("first");
  first->onDestroy = [](Probe& self) { self.node()->AddComponent<Probe>("late"); };
  engine.RunFrame();
  TakeLog();
  Destroy(node);
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("first:OnDisable", "first:OnDestroy", "late:Awake", "late:OnEnable",
                                     "late:OnDisable", "late:OnDestroy"));
}

// The nested SetActive(true) runs while the outer SetActive(false) is still at a, the first
// component. The outer walk has to notice that the node is active again and stop: b and c must log
// nothing, and a must be enabled once more.
TEST_F(TeardownTest, SetActiveUndoneInsideOnDisableLeavesEverythingEnabled) {
  Node* parent = Node::Create("P");
  Probe* a = parent->AddComponent<Probe>("a");
  Probe* b = parent->AddComponent<Probe>("b");
  Probe* c = Node::Create("C", parent)->AddComponent<Probe>("c");
  bool undone = false;
  a->onDisable = [&](Probe&) {
    // The exchange lets only the first OnDisable reactivate the parent.
    if (!std::exchange(undone, true)) parent->SetActive(true);
  };
  TakeLog();
  parent->SetActive(false);
  EXPECT_TRUE(parent->activeSelf());
  EXPECT_THAT(TakeLog(), ElementsAre("a:OnDisable", "a:OnEnable"));
  for (Probe* p : {a, b, c}) EXPECT_TRUE(p->isActiveAndEnabled()) << p->label;
  a->onDisable = nullptr;  // the engine's teardown outlives the flag
}

// A step that moves its node out from under the parent being walked must not make the walk skip a sibling.
TEST_F(TeardownTest, ReparentingDuringAWalkSkipsNoSibling) {
  // Awake of the whole tree after a build.
  Probe::awakeHook = [](Probe& p) {
    // R's children are C and D. Once C leaves, D moves from index 1 to index 0, so a walk that
    // simply went on to index 1 would never wake D.
    if (p.label == "c") p.node()->SetParent(nullptr);
  };
  constexpr const char* kSiblings = R"({"name": "Siblings", "nodes": [{"name": "R", "children": [
    {"name": "C", "components": [{"type": "TestProbe", "fields": {"label": "c"}}]},
    {"name": "D", "components": [{"type": "TestProbe", "fields": {"label": "d"}}]}]}]})";
  scenes.LoadSceneFromText(kSiblings, "inline", LoadSceneMode::Single);
  EXPECT_EQ(ProbeOf("D")->awake(), true);
  EXPECT_EQ(engine.Find("C")->parent(), nullptr);
  Probe::awakeHook = nullptr;

  // Deactivation of a subtree.
  Node* parent = Node::Create("P");
  Probe* first = Node::Create("First", parent)->AddComponent<Probe>("first");
  Probe* second = Node::Create("Second", parent)->AddComponent<Probe>("second");
  // The same shift on the way down: first leaves the parent's child list while SetActive(false) is
  // walking it, and second must still be disabled exactly once.
  first->onDisable = [](Probe& self) { self.node()->SetParent(nullptr); };
  TakeLog();
  parent->SetActive(false);
  EXPECT_FALSE(second->isActiveAndEnabled());
  EXPECT_EQ(Count(TakeLog(), "second:OnDisable"), 1u);
  EXPECT_TRUE(first->isActiveAndEnabled()) << "moved out from under the inactive parent, so active again";
}

// Never finishes by itself, so the flag can only be set by the coroutine being destroyed while
// suspended, which runs guard's destructor. The guard exists only once the body has started.
Task Forever(bool* destroyed) {
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  } guard{destroyed};
  for (;;) co_await NextFrame();
}

TEST_F(TeardownTest, ThrowingOnDisableStillStopsTasksAndReachesOnDestroy) {
  test::LogCapture logs;
  Probe* p = Node::Create("N")->AddComponent<Probe>("p");
  p->onDisable = [](Probe&) { throw std::runtime_error("disable broke"); };
  bool taskGone = false;
  p->StartTask(Forever(&taskGone));
  p->node()->SetActive(false);
  EXPECT_TRUE(taskGone) << "deactivation ends the node's tasks even when OnDisable throws";

  // Enables the probe again so that Destroy has an OnDisable to run, which throws a second time.
  p->node()->SetActive(true);
  engine.RunFrame();
  TakeLog();
  Destroy(p->node());
  engine.RunFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("p:OnDisable", "p:OnDestroy"));
  // One error from SetActive(false) and one from Destroy.
  EXPECT_EQ(logs.Count(LogLevel::Error, "disable broke"), 2u);
}

// Destroying a node or a scene is linear in its size: this unload takes seconds if it is quadratic.
TEST_F(TeardownTest, LargeSceneUnloadReachesEveryComponent) {
  constexpr int kNodes = 20000;
  Scene& big = engine.CreateScene("Big");
  // Node::Create names no scene; new nodes go to the active one, so this puts them all in "Big".
  engine.SetActiveScene(&big);
  // Counts the parents' probes through their hook, while the children's are counted from the log,
  // so both levels of the tree are checked: 20000 each.
  int destroyed = 0;
  for (int i = 0; i < kNodes; ++i) {
    Node* node = Node::Create("N");
    Node::Create("Child", node)->AddComponent<Probe>("c");
    node->AddComponent<Probe>("p")->onDestroy = [&](Probe&) { ++destroyed; };
  }
  engine.RunFrame();
  Probe::Log().clear();
  engine.UnloadScene(&big);
  EXPECT_EQ(destroyed, kNodes);
  EXPECT_EQ(Count(Probe::Log(), "c:OnDestroy"), static_cast<size_t>(kNodes));
  Probe::Log().clear();
  engine.RunFrame();
  EXPECT_TRUE(Probe::Log().empty()) << "nothing of the unloaded scene runs any more";
}

// Teardown goes from the last component added to the first, so when first's OnDestroy runs, second
// has already had its own. An Invoke on it must leave nothing scheduled.
TEST_F(TeardownTest, TornDownComponentSchedulesNoInvoke) {
  Node* node = Node::Create("N");
  Probe* first = node->AddComponent<Probe>("first");
  Probe* second = node->AddComponent<Probe>("second");  // torn down before first: last added first
  // Starts as true so that the test also fails if the hook never runs.
  bool invoking = true;
  first->onDestroy = [&](Probe&) {
    second->Invoke("Tick", 0);
    invoking = second->IsInvoking("Tick");
  };
  Destroy(node);
  engine.RunFrame();
  EXPECT_FALSE(invoking);
}

// Owns its engine instead of using the fixture, because the log has to be read after the engine is
// gone. Two scenes are loaded so that one's teardown can ask for a load while the engine is
// ending, and the other must still be torn down once.
TEST(EngineShutdownTest, SceneLoadFromOnDestroyDuringShutdownIsRefused) {
  Probe::Register();
  Probe::Log().clear();
  test::LogCapture logs;
  auto engine = std::make_unique<Engine>(test::VirtualClock(4, test::Fixture("engine-app")));
  engine->scenes().LoadScene("Main");
  engine->scenes().LoadScene("Second", LoadSceneMode::Additive);
  // Resetting a unique_ptr clears it before deleting the object, so the hook could not reach the
  // engine through engine itself.
  Engine* raw = engine.get();
  int loads = 0;
  raw->Find("Level")->GetComponent<Probe>()->onDestroy = [&](Probe&) {
    if (!loads++) raw->scenes().LoadScene("Main");
  };
  engine->RunFrame();
  // Forgets the Awake steps of the first loads; a "manager:Awake" found later can only come from
  // the load the hook asked for.
  Probe::Log().clear();
  engine.reset();
  const auto log = std::exchange(Probe::Log(), {});
  EXPECT_EQ(std::count(log.begin(), log.end(), "manager:Awake"), 0) << "nothing new wakes while shutting down";
  EXPECT_EQ(std::count(log.begin(), log.end(), "level:OnDestroy"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "manager:OnDestroy"), 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "shutting down"));
}

TEST_F(TeardownTest, DestroyingATransformIsRefused) {
  Node* node = Node::Create("N");
  Destroy(node->transform());
  // Destroy takes effect at the end of a frame, so only after one does the unchanged transform
  // prove the refusal.
  engine.RunFrame();
  EXPECT_EQ(node->GetComponent<Transform>(), node->transform());
  EXPECT_FALSE(node->transform()->destroyPending());
}

}  // namespace
}  // namespace kiln
