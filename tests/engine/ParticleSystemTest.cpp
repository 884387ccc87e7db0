/*
 * Tests that particle and skeleton components take their fields from template JSON, and that a
 * particle system's play state and time follow the engine clock. Time moves only through RunFrame,
 * a quarter second a frame, so every expected time is an exact sum of frames.
 */
#include "engine/ParticleSystem.h"

#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/SceneComponents.h"
#include "engine/SceneFile.h"
#include "engine/SkeletonAnimation.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

class ParticleSystemTest : public ::testing::Test {
 protected:
  // Makes the "kiln." type names in the JSON known before Build needs them.
  void SetUp() override { RegisterSceneComponents(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
  // Wraps a comma-separated list of component objects into a template with one node, then builds
  // it as a root in a new scene.
  Node* Build(const std::string& components) {
    const auto description = ParseNodeTemplate(R"({"name": "Fx", "components": [)" + components + "]}", "Fx.prefab");
    return BuildNode(description, engine.CreateScene("Fx"), nullptr);
  }
  Engine engine{test::VirtualClock(4)};
};

TEST_F(ParticleSystemTest, FieldsComeFromSceneFiles) {
  Node* node = Build(R"(
    {"type": "kiln.ParticleSystem", "fields": {"playOnAwake": false, "loop": false, "duration": 2, "startDelay": 0.5,
      "startLifetime": 1, "simulationSpeed": 3, "emissionEnabled": false, "emissionRate": 0}},
    {"type": "kiln.SkeletonAnimation", "fields": {"animationName": "idle", "timeScale": 0.5, "loop": true}})");
  ASSERT_NE(node, nullptr);
  auto* system = node->GetComponent<ParticleSystem>();
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->playOnAwake);
  EXPECT_FALSE(system->loop);
  EXPECT_FLOAT_EQ(system->duration, 2);
  EXPECT_FLOAT_EQ(system->startDelay, 0.5f);
  EXPECT_FLOAT_EQ(system->startLifetime, 1);
  EXPECT_FLOAT_EQ(system->simulationSpeed, 3);
  EXPECT_FALSE(system->emissionEnabled);
  EXPECT_FLOAT_EQ(system->emissionRate, 0);
  auto* skeleton = node->GetComponent<SkeletonAnimation>();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->animationName, "idle");
  EXPECT_FLOAT_EQ(skeleton->timeScale, 0.5f);
  EXPECT_TRUE(skeleton->loop);
}

TEST_F(ParticleSystemTest, PlaysPausesAndStopsOnTheEngineClock) {
  auto* system = Node::Create("Fx")->AddComponent<ParticleSystem>();
  // This frame starts the system but adds no time: the next two alone account for 2 * 0.25 s *
  // speed 2 = 1.
  Frames(1);
  EXPECT_TRUE(system->isPlaying()) << "plays on awake by default";
  system->simulationSpeed = 2;
  Frames(2);
  EXPECT_DOUBLE_EQ(system->time(), 1) << "two quarter-second frames at double speed";

  system->Pause();
  EXPECT_TRUE(system->isPaused());
  Frames(2);
  EXPECT_DOUBLE_EQ(system->time(), 1) << "paused time stands";
  system->Play();
  // One more frame adds 0.25 * 2 = 0.5 to the 1 kept over the pause.
  Frames(1);
  EXPECT_DOUBLE_EQ(system->time(), 1.5) << "play goes on from where it paused";

  system->Stop();
  EXPECT_TRUE(system->isStopped());
  EXPECT_DOUBLE_EQ(system->time(), 0);
  system->Pause();
  EXPECT_TRUE(system->isStopped()) << "a stopped system does not pause";

  // One that does not loop stops once its delay and duration have passed.
  system->loop = false;
  system->simulationSpeed = 1;
  system->startDelay = 0.25f;
  system->duration = 0.5f;
  system->Play();
  // Delay and duration make 0.25 + 0.5 = 0.75 s, or three frames. After two, 0.5 s have passed and
  // it still plays; the third ends it.
  Frames(2);
  EXPECT_TRUE(system->isPlaying());
  Frames(1);
  EXPECT_TRUE(system->isStopped());
}

}  // namespace
}  // namespace kiln
