/*
 * Tests how forces change a Rigidbody's velocity: Impulse and VelocityChange act inside AddForce,
 * while Force and Acceleration collect until the next physics step. Clock frame and fixed step are
 * both a quarter second, so each RunFrame after SetUp is one step, and a collected acceleration
 * adds a quarter of itself to the velocity.
 */
#include "engine/Rigidbody.h"

#include <gtest/gtest.h>

#include "engine/Node.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

namespace C = RigidbodyConstraints;

class RigidbodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One physics step a frame, of a quarter second.
    engine.time().SetFixedDeltaTime(0.25);
    body = Node::Create("Chip")->AddComponent<Rigidbody>();
    engine.RunFrame();  // started; the first frame has no time and no step
  }
  Engine engine{test::VirtualClock(4)};
  Rigidbody* body = nullptr;
};

TEST_F(RigidbodyTest, ForceModesChangeTheVelocityAtOnceOrAtTheNextStep) {
  // atOnce is compared straight after AddForce, afterStep after one frame and again after a
  // second.
  struct Case {
    const char* what;
    ForceMode mode;
    float mass;
    int constraints;
    Vector3 atOnce, afterStep;
  };
  const Vector3 push{4, 8, -2};
  // With mass 2, the x part of the push gives 4 / 2 = 2 as an impulse and 4 / 2 * 0.25 = 0.5 as a
  // force; as an acceleration the mass drops out, 4 * 0.25 = 1.
  const Case cases[] = {
      {"impulse, divided by the mass", ForceMode::Impulse, 2, C::None, {2, 4, -1}, {2, 4, -1}},
      {"velocity change, whatever the mass", ForceMode::VelocityChange, 2, C::None, {4, 8, -2}, {4, 8, -2}},
      {"force over one step, divided by the mass", ForceMode::Force, 2, C::None, {}, {0.5f, 1, -0.25f}},
      {"acceleration over one step", ForceMode::Acceleration, 2, C::None, {}, {1, 2, -0.5f}},
      {"frozen x and z get none", ForceMode::VelocityChange, 1, C::FreezePositionX | C::FreezePositionZ, {0, 8, 0},
       {0, 8, 0}},
      {"frozen position gets none", ForceMode::Force, 1, C::FreezePosition, {}, {}},
      {"frozen rotation still moves", ForceMode::Impulse, 1, C::FreezeRotation, {4, 8, -2}, {4, 8, -2}},
      {"frozen y, force", ForceMode::Acceleration, 1, C::FreezePositionY, {}, {1, 0, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One body serves all cases, so the velocity left by the previous case is cleared first.
    body->velocity = {};
    body->mass = c.mass;
    body->constraints = c.constraints;
    body->AddForce(push, c.mode);
    EXPECT_EQ(body->velocity, c.atOnce);
    engine.RunFrame();
    EXPECT_EQ(body->velocity, c.afterStep);
    engine.RunFrame();
    EXPECT_EQ(body->velocity, c.afterStep) << "a force counts for one step only";
  }
}

TEST_F(RigidbodyTest, ForcesAddUpAndKinematicBodiesTakeNone) {
  body->AddForce({1, 0, 0}, ForceMode::Force);
  body->AddForce({0, 2, 0}, ForceMode::Acceleration);
  body->AddForce({1, 0, 0});  // Force is the default
  // The two forces of 1 at mass 1 and the acceleration share one sum, (2, 2, 0); the step then
  // turns it into 2 * 0.25 = 0.5 on x and y.
  EXPECT_EQ(body->pendingAcceleration(), (Vector3{2, 2, 0}));
  engine.RunFrame();
  EXPECT_EQ(body->velocity, (Vector3{0.5f, 0.5f, 0}));

  body->angularVelocity = {1, 2, 3};
  body->constraints = C::FreezeRotationX | C::FreezeRotationZ;
  engine.RunFrame();
  EXPECT_EQ(body->angularVelocity, (Vector3{0, 2, 0})) << "frozen rotation axes stop at the next step";

  // The constraints still set freeze rotation only, so the kinematic flag alone must block both
  // the immediate and the collected push.
  body->isKinematic = true;
  body->velocity = {};
  body->AddForce({5, 5, 5}, ForceMode::VelocityChange);
  body->AddForce({5, 5, 5}, ForceMode::Force);
  engine.RunFrame();
  EXPECT_EQ(body->velocity, (Vector3{}));
}

}  // namespace
}  // namespace kiln
