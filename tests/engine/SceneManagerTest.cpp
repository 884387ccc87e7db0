/*
 * Loads, replaces and unloads scenes from a fixture app package, and reads the outcome from the
 * manager's scene list, from engine lookups and from the probes' lifecycle log. Synchronous calls
 * have taken effect when they return. Asynchronous ones hand back an operation that moves on only
 * as RunFrame is called, so those tests look at the state before and after chosen frames. The log
 * is static; tests clear it again just before the step they measure.
 */
#include "engine/SceneManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "tests/engine/TestProbe.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

class SceneManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    test::Probe::Register();
    test::Probe::Log().clear();
  }
  // Declared before the reference to its scene manager, since members are initialised in this
  // order.
  Engine engine{test::VirtualClock(4, test::Fixture("engine-app"))};
  SceneManager& scenes = engine.scenes();
  // Refers to the static list itself, so clearing it through either name has the same effect.
  std::vector<std::string>& log = test::Probe::Log();
};

TEST_F(SceneManagerTest, SingleLoadReplacesEveryScene) {
  // No mode is given, which acts as Single.
  Scene& main = scenes.LoadScene("Main");
  EXPECT_EQ(main.name(), "Main");
  EXPECT_EQ(main.buildIndex(), 0);
  EXPECT_EQ(scenes.GetActiveScene(), &main);
  EXPECT_NE(engine.Find("UI/Root/Button"), nullptr);
  EXPECT_EQ(engine.FindWithTag("Manager"), engine.Find("GameManager"));
  EXPECT_THAT(log, ElementsAre("manager:Awake", "manager:OnEnable", "button:Awake", "button:OnEnable"));
  log.clear();

  // Destroys the first scene, so the reference to it must not be used after this call.
  Scene& second = scenes.LoadScene("Second", LoadSceneMode::Single);
  EXPECT_EQ(second.buildIndex(), 1);
  EXPECT_EQ(scenes.GetActiveScene(), &second);
  EXPECT_EQ(scenes.sceneCount(), 1);
  EXPECT_EQ(scenes.GetSceneByName("Main"), nullptr);
  EXPECT_EQ(engine.Find("GameManager"), nullptr);
  // The old scene is torn down (disable, then destroy; children first) before the new one wakes.
  EXPECT_THAT(log, ElementsAre("manager:OnDisable", "manager:OnDestroy", "button:OnDisable", "button:OnDestroy",
                               "level:Awake", "level:OnEnable"));
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsLoadedScenesAndTheActiveOne) {
  Scene& main = scenes.LoadScene("Main");
  Scene& second = scenes.LoadScene("Second", LoadSceneMode::Additive);
  EXPECT_EQ(scenes.sceneCount(), 2);
  EXPECT_EQ(scenes.GetActiveScene(), &main);
  EXPECT_EQ(scenes.GetSceneByName("Second"), &second);
  EXPECT_NE(engine.Find("GameManager"), nullptr);
  EXPECT_NE(engine.Find("Level"), nullptr);
  // The reference to the second scene is dead from here on.
  scenes.UnloadScene("Second");
  EXPECT_EQ(engine.Find("Level"), nullptr);
  EXPECT_EQ(scenes.sceneCount(), 1);
  // Unloading a scene that is not loaded throws here, while the asynchronous version returns null
  // for the same request.
  EXPECT_THROW(scenes.UnloadScene("Second"), std::runtime_error);
}

TEST_F(SceneManagerTest, UnknownScenesAreOneClearError) {
  // Gives the failed loads something they could lose, which the last check looks for.
  scenes.LoadScene("Main");
  // "Listed" is in the build list without a file; "Other" is not listed at all.
  for (const char* name : {"Listed", "Other", "../Scenes/Main"}) {
    try {
      scenes.LoadScene(name);
      FAIL() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("scene '") + name + "' is not in the app package or a loaded bundle");
    }
    // An unknown name is refused at the call itself, so no operation is created. A file that
    // exists but cannot be parsed fails later, through its operation.
    EXPECT_THROW(scenes.LoadSceneAsync(name), std::runtime_error);
  }
  EXPECT_NE(engine.Find("GameManager"), nullptr) << "the failed loads unloaded nothing";
}

TEST_F(SceneManagerTest, DontDestroyOnLoadSurvivesASingleLoad) {
  test::LogCapture logs;
  scenes.LoadScene("Main");
  // The manager's pointer is compared after the next load to prove that it is the same node and
  // not a rebuilt one. The button's pointer is dead once that load has run.
  Node* manager = engine.Find("GameManager");
  Node* button = engine.Find("UI/Root/Button");
  scenes.DontDestroyOnLoad(manager);
  scenes.DontDestroyOnLoad(button);  // not a root: a warning and nothing else
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "DontDestroyOnLoad"));
  EXPECT_EQ(manager->scene(), &engine.persistentScene());
  log.clear();

  scenes.LoadScene("Second");
  EXPECT_EQ(engine.Find("GameManager"), manager);
  EXPECT_EQ(engine.Find("UI/Root/Button"), nullptr);
  // The manager is absent from the log: it was neither disabled nor destroyed, and it did not wake
  // a second time.
  EXPECT_THAT(log, ElementsAre("button:OnDisable", "button:OnDestroy", "level:Awake", "level:OnEnable"));
  EXPECT_EQ(scenes.sceneCount(), 1) << "the persistent scene is not counted";
  // The persistent scene cannot be reached by name either.
  EXPECT_EQ(scenes.GetSceneByName("DontDestroyOnLoad"), nullptr);
  // The survivor keeps running frames.
  const int before = manager->GetComponent<test::Probe>()->updates;
  engine.RunFrame();
  EXPECT_EQ(manager->GetComponent<test::Probe>()->updates, before + 1);
}

TEST_F(SceneManagerTest, AsyncLoadIsDoneInALaterFrame) {
  scenes.LoadScene("Main");
  engine.RunFrame();
  auto op = scenes.LoadSceneAsync("Second");
  std::vector<std::string> completions;
  op->completed = [&](AsyncOperation& o) { completions.push_back(std::to_string(o.progress())); };
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(op->progress(), 0);
  EXPECT_EQ(engine.Find("Level"), nullptr);

  op->allowSceneActivation = false;
  // With activation held back, the load stops at a progress of 0.9, and the old scene stays in use
  // however many frames pass.
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_FALSE(op->isDone()) << "held back until activation is allowed";
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_NE(engine.Find("GameManager"), nullptr);

  op->allowSceneActivation = true;
  engine.RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1);
  // The callback ran once in total, so it was not called during the frames that were held back.
  EXPECT_EQ(completions.size(), 1u);
  EXPECT_NE(engine.Find("Level"), nullptr);
  EXPECT_EQ(engine.Find("GameManager"), nullptr);
  EXPECT_EQ(scenes.GetActiveScene()->name(), "Second");
}

TEST_F(SceneManagerTest, AsyncLoadCanBeAwaitedByATask) {
  scenes.LoadScene("Main");
  auto* probe = engine.Find("GameManager")->GetComponent<test::Probe>();
  std::vector<int64_t> frames;
  // The task is owned by a probe that survives the load.
  scenes.DontDestroyOnLoad(probe->node());
  // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in the
  // coroutine's own frame, while captures would live in the temporary lambda, which is gone when
  // the task resumes.
  probe->StartTask([](Engine& e, std::vector<int64_t>& out) -> Task {
    out.push_back(e.time().frameCount());
    auto op = e.scenes().LoadSceneAsync("Second", LoadSceneMode::Additive);
    co_await *op;
    out.push_back(e.time().frameCount());
  }(engine, frames));
  // StartTask runs the task up to its first wait before returning, so the starting frame is
  // already recorded.
  ASSERT_EQ(frames.size(), 1u);
  // The limit of five frames turns a load that does not finish into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 5 && frames.size() < 2; ++i) engine.RunFrame();
  ASSERT_EQ(frames.size(), 2u);
  // A task that starts in frame 0 may resume in frame 2 at the earliest.
  EXPECT_GT(frames[1], frames[0] + 1) << "read in one frame, built in a later one";
  EXPECT_NE(engine.Find("Level"), nullptr);
  EXPECT_NE(engine.Find("UI"), nullptr) << "additive";
}

TEST_F(SceneManagerTest, AsyncUnloadHappensInALaterFrame) {
  scenes.LoadScene("Main");
  scenes.LoadScene("Second", LoadSceneMode::Additive);
  engine.RunFrame();
  // Nothing to unload gives a null operation and leaves the unloading flag alone.
  EXPECT_EQ(scenes.UnloadSceneAsync("Nowhere"), nullptr);
  EXPECT_FALSE(scenes.unloading());
  log.clear();

  auto op = scenes.UnloadSceneAsync("Second");
  ASSERT_NE(op, nullptr);
  std::vector<bool> goneAtCompletion;
  op->completed = [&](AsyncOperation& o) {
    // Recorded inside the callback to show the order: by the time it runs, the operation is done
    // and the scene has left the list.
    goneAtCompletion.push_back(o.isDone() && scenes.GetSceneByName("Second") == nullptr);
  };
  EXPECT_TRUE(scenes.unloading());
  EXPECT_FALSE(scenes.loading());
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(engine.Find("Level"), nullptr) << "nothing goes before the next frame";
  EXPECT_TRUE(log.empty());

  engine.RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1);
  EXPECT_THAT(goneAtCompletion, ElementsAre(true));
  EXPECT_THAT(log, ElementsAre("level:OnDisable", "level:OnDestroy"));
  EXPECT_EQ(engine.Find("Level"), nullptr);
  EXPECT_NE(engine.Find("GameManager"), nullptr);
  EXPECT_FALSE(scenes.unloading());
  EXPECT_EQ(scenes.UnloadSceneAsync("Second"), nullptr);
}

TEST_F(SceneManagerTest, AsyncUnloadOfASceneReplacedMeanwhileLeavesTheNewOneAlone) {
  scenes.LoadScene("Second");
  auto op = scenes.UnloadSceneAsync("Second");
  // This Single load destroys the scene that the pending unload was meant for. The unload must
  // therefore be tied to that one scene and not to its name, and it still has to finish although
  // its target is gone.
  Scene& again = scenes.LoadScene("Second");  // a new scene of the same name
  engine.RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(scenes.GetSceneByName("Second"), &again);
  EXPECT_NE(engine.Find("Level"), nullptr);
}

TEST_F(SceneManagerTest, BrokenSceneFileFailsTheLoadAndLosesNothing) {
  test::LogCapture logs;
  scenes.LoadScene("Main");
  try {
    // This scene has a file, so the error comes from parsing it and starts with the file's path,
    // unlike the error for an unknown name.
    scenes.LoadScene("Broken");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::StartsWith(test::Fixture("engine-app").generic_string() + "/Scenes/Broken.kiln: "));
    EXPECT_THAT(e.what(), testing::HasSubstr("node 'N' \"layer\""));
  }
  // Asynchronously the error is logged and the operation still ends.
  auto op = scenes.LoadSceneAsync("Broken");
  // Allows up to four frames, so the test does not depend on the exact frame in which the failure
  // shows.
  for (int i = 0; i < 4 && !op->isDone(); ++i) engine.RunFrame();
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Broken.kiln"));
  EXPECT_NE(engine.Find("GameManager"), nullptr);
  EXPECT_EQ(scenes.GetActiveScene()->name(), "Main");
}

}  // namespace
}  // namespace kiln
