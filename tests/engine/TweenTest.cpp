/*
 * Checks the easing curves as plain functions of time, then tweens stepped by an engine on a
 * virtual clock. Each RunFrame steps a playing tween once, and its update callback appends the
 * value to a list the tests compare. A tween's first step sees no elapsed time and gives the start
 * value, so a one-second tween needs five quarter-second frames to end.
 */
#include "engine/Tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

TEST(EaseTest, CurvesByNumberMatchKnownValues) {
  struct Case {
    int number;
    float t, expected;
  };
  // Out-quadratic at 0.5 is 1 - 0.5 * 0.5 = 0.75, which 0, 6 and the out-of-range 36 and -1 must
  // all give.
  const Case cases[] = {
      {0, 0.5f, 0.75f},  // the default is out-quadratic
      {1, 0.25f, 0.25f},
      {2, 0.5f, 0.29289322f},  {3, 0.5f, 0.70710678f},   {4, 0.25f, 0.14644661f},
      {5, 0.5f, 0.25f},        {6, 0.5f, 0.75f},         {7, 0.25f, 0.125f},        {7, 0.75f, 0.875f},
      {8, 0.5f, 0.125f},       {9, 0.5f, 0.875f},        {10, 0.25f, 0.0625f},
      {11, 0.5f, 0.0625f},     {12, 0.5f, 0.9375f},      {13, 0.75f, 0.96875f},
      {14, 0.5f, 0.03125f},    {15, 0.5f, 0.96875f},     {16, 0.5f, 0.5f},
      {17, 0.5f, 0.03125f},    {18, 0.5f, 0.96875f},     {19, 0.25f, 0.015625f},
      {20, 0.5f, 0.13397460f}, {21, 0.5f, 0.86602540f},  {22, 0.25f, 0.06698730f},
      {23, 0.5f, -0.015625f},  {24, 0.5f, 1.015625f},    {25, 0.25f, 0.01196944f},
      {26, 0.5f, -0.0876975f}, {27, 0.5f, 1.0876975f},   {28, 0.5f, 0.5f},
      {29, 0.5f, 0.234375f},   {30, 0.5f, 0.765625f},    {31, 0.25f, 0.1171875f},
      // Flash: a triangle wave over seven half-periods; in-flash grows into it, out-flash fades out of it.
      {32, 1 / 7.0f, 1},       {32, 2 / 7.0f, 0},        {32, 0.5f, 0.5f},
      {33, 1 / 7.0f, 1 / 7.0f}, {34, 2 / 7.0f, 2 / 7.0f}, {35, 1 / 14.0f, 1 / 14.0f}, {35, 0.5f, 0.5f},
      // Numbers past the table are the default.
      {36, 0.5f, 0.75f},       {-1, 0.5f, 0.75f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Evaluate(EaseFromNumber(c.number), c.t), c.expected, 1e-5) << "ease " << c.number << " at " << c.t;
}

// Compares exactly, without a tolerance, since a tween has to land on its end value even with
// curves that overshoot or flash on the way.
TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (int number = 0; number < kEaseCount; ++number) {
    const Ease ease = EaseFromNumber(number);
    EXPECT_EQ(Evaluate(ease, 0), 0) << number;
    EXPECT_EQ(Evaluate(ease, 1), 1) << number;
    EXPECT_EQ(Evaluate(ease, 1.5f), 1) << number << ": past the end stays at the end";
  }
}

// The engine is held by pointer so that a test can end it while still holding a tween.
class TweenTest : public ::testing::Test {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  // Quarter-second frames; the first frame has no time.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(test::VirtualClock(4));
  std::vector<float> values;
  std::function<void(float)> record = [this](float v) { values.push_back(v); };
};

TEST_F(TweenTest, ALinearTweenRisesEachFrameAndEndsExactlyOnTheEndValue) {
  std::vector<std::string> order;
  auto tween = engine->tweens().To(0, 10, 1, Ease::Linear, [&](float v) {
    values.push_back(v);
    order.push_back("update");
  });
  // Completions run in the order they were added, after the update that delivers the end value.
  tween->OnComplete([&] { order.push_back("first"); });
  tween->OnComplete([&] { order.push_back("second"); });
  Frames(4);
  EXPECT_EQ(values, (std::vector<float>{0, 2.5f, 5, 7.5f}));
  EXPECT_TRUE(tween->isPlaying());
  Frames(1);
  EXPECT_EQ(values.back(), 10);
  EXPECT_FALSE(tween->isPlaying());
  EXPECT_TRUE(tween->isComplete());
  EXPECT_EQ(order, (std::vector<std::string>{"update", "update", "update", "update", "update", "first", "second"}));
  Frames(2);
  EXPECT_EQ(values.size(), 5u) << "an ended tween takes no more steps";
  EXPECT_EQ(engine->tweens().playing(), 0u);
}

TEST_F(TweenTest, EaseDelayAndTimeScaleShapeTheSteps) {
  auto eased = engine->tweens().To(0, 10, 1, Ease::Default, record);
  // The three steps fall at 0, 0.25 and 0.5 seconds; halfway, the default curve gives 10 * 0.75 =
  // 7.5.
  Frames(3);
  EXPECT_FLOAT_EQ(values.back(), 7.5f) << "out-quadratic is at three quarters halfway";
  eased->Kill();

  values.clear();
  auto delayed = engine->tweens().To(4, 8, 0.5, Ease::Linear, record);
  delayed->SetDelay(0.5f);
  // Steps at 0 and 0.25 seconds lie within the half-second delay; the next, at 0.5, gives the
  // start value 4. At double speed one more frame adds 0.5 seconds, the whole duration.
  Frames(2);
  EXPECT_TRUE(values.empty()) << "nothing moves during the delay";
  Frames(1);
  EXPECT_EQ(values, std::vector<float>{4});
  engine->time().SetTimeScale(2);  // scaled time: one frame covers the rest
  Frames(1);
  EXPECT_EQ(values, (std::vector<float>{4, 8}));
  EXPECT_TRUE(delayed->isComplete());

  values.clear();
  engine->time().SetTimeScale(0);
  // With time standing still the tween is stepped each frame but stays at its start value and
  // never completes.
  auto frozen = engine->tweens().To(0, 1, 0.25, Ease::Linear, record);
  Frames(3);
  EXPECT_EQ(values, (std::vector<float>{0, 0, 0}));
  EXPECT_TRUE(frozen->isPlaying());
}

// Both callbacks hold a copy of token. Once the test drops its own, the weak pointer expires only
// when both callbacks have been destroyed, even though the test still holds the tween.
TEST_F(TweenTest, KillStopsWhereItIsAndDropsTheCallbacks) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  bool completed = false;
  auto tween = engine->tweens().To(0, 10, 1, Ease::Linear, [&values = values, token](float v) { values.push_back(v); });
  tween->OnComplete([&completed, token] { completed = true; });
  token.reset();
  Frames(2);
  tween->Kill();
  EXPECT_TRUE(held.expired()) << "the callbacks are released at once";
  Frames(4);
  EXPECT_EQ(values, (std::vector<float>{0, 2.5f}));
  EXPECT_FALSE(completed);
  EXPECT_FALSE(tween->isPlaying());
  EXPECT_FALSE(tween->isComplete());
  tween->OnComplete([&] { completed = true; });
  Frames(1);
  EXPECT_FALSE(completed) << "a completion added after the end never runs";
}

TEST_F(TweenTest, CallbacksMayKillTheirTweenOrStartAnother) {
  std::shared_ptr<Tween> self, next;
  // The lambda takes self by reference because the tween does not exist yet; self is assigned
  // before any frame can run the callback.
  self = engine->tweens().To(0, 10, 1, Ease::Linear, [&](float v) {
    values.push_back(v);
    if (v >= 5) self->Kill();
  });
  self->OnComplete([&] { ADD_FAILURE() << "killed in its own step"; });
  Frames(3);
  EXPECT_EQ(values, (std::vector<float>{0, 2.5f, 5}));

  std::vector<float> chained;
  // With no duration, the first step delivers the end value and completes, so the completion
  // starts the next tween in the middle of the engine's stepping.
  auto first = engine->tweens().To(0, 1, 0, Ease::Linear, record);
  first->OnComplete([&] { next = engine->tweens().To(1, 2, 0.25f, Ease::Linear, [&](float v) { chained.push_back(v); }); });
  Frames(1);
  EXPECT_EQ(values.back(), 1) << "no duration: the end value at the first step";
  EXPECT_TRUE(chained.empty()) << "a tween started by a step begins in the next frame";
  // The chained tween's steps see 0 and then 0.25 seconds, its full duration: 1, then 2.
  Frames(2);
  EXPECT_EQ(chained, (std::vector<float>{1, 2}));
}

TEST_F(TweenTest, AnEngineGoingAwayEndsItsTweensWithoutCompletingThem) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  bool completed = false;
  // Ten seconds long, so it is still playing when the engine goes after two frames.
  auto tween = engine->tweens().To(0, 1, 10, Ease::Linear, [token](float) {});
  tween->OnComplete([&completed, token] { completed = true; });
  token.reset();
  Frames(2);
  engine.reset();
  EXPECT_TRUE(held.expired());
  EXPECT_FALSE(completed);
  EXPECT_FALSE(tween->isPlaying()) << "the handle outlives the engine and reads as ended";
}

}  // namespace
}  // namespace kiln
