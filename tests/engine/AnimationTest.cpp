/*
 * Drives animation clips on a virtual clock and checks where a clip's time stands after a known
 * number of frames. The fixture spends the first frame in its setup, so each later frame adds a
 * quarter second times the time scale times the clip's speed. The tests add clips, play them by
 * name and step frames, and each step starts from the time the previous one left, so the order
 * matters. Animator is checked apart, through the clip list text that fills its controller.
 */
#include "engine/Animation.h"

#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "tests/engine/TestSupport.h"

namespace kiln {
namespace {

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animation = Node::Create("Door")->AddComponent<Animation>();
    engine.RunFrame();  // the first frame has no time
  }
  // Frames of a quarter second.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
  // Constructed before SetUp runs, so the node made there is created while an engine lives.
  Engine engine{test::VirtualClock(4)};
  Animation* animation = nullptr;
};

TEST_F(AnimationTest, TimeAdvancesBySpeedAndAOnceClipStopsAtItsEnd) {
  AnimationState* open = animation->AddClip("Open", 1);
  animation->AddClip("Close", 0.5f);
  ASSERT_EQ((*animation)["Open"], open);
  EXPECT_EQ((*animation)["Missing"], nullptr);
  EXPECT_FALSE(animation->Play("Missing"));

  ASSERT_TRUE(animation->Play("Open"));
  EXPECT_TRUE(animation->IsPlaying("Open"));
  EXPECT_FALSE(animation->IsPlaying("Close"));
  Frames(2);
  EXPECT_FLOAT_EQ(open->time, 0.5f);
  open->speed = 0.5f;
  Frames(2);
  EXPECT_FLOAT_EQ(open->time, 0.75f);
  engine.time().SetTimeScale(2);  // scaled time counts
  // 0.75 + 0.25 * 2 * 0.5 is exactly 1, the clip's length, so this single frame ends it.
  Frames(1);
  EXPECT_FALSE(animation->IsPlaying("Open")) << "reached its end";
  EXPECT_FLOAT_EQ(open->time, 0) << "a finished once clip rewinds";
  engine.time().SetTimeScale(1);

  // Backwards from its end, as a reversed door does, stopping at 0.
  open->time = open->length;
  open->speed = -1;
  // Play keeps the time set above: from 1, three frames of -0.25 leave 0.25 and the fourth reaches
  // 0.
  animation->Play("Open");
  Frames(3);
  EXPECT_FLOAT_EQ(open->time, 0.25f);
  EXPECT_TRUE(animation->isPlaying());
  Frames(1);
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_FLOAT_EQ(open->time, 0);

  // Playing one stops the others; Stop rewinds.
  open->speed = 1;
  animation->Play("Open");
  Frames(1);
  animation->Play("Close");
  EXPECT_FALSE(animation->IsPlaying("Open"));
  EXPECT_FLOAT_EQ(open->time, 0);
  Frames(1);
  animation->Stop();
  EXPECT_FALSE(animation->isPlaying());
  EXPECT_FLOAT_EQ((*animation)["Close"]->time, 0);
}

TEST_F(AnimationTest, LoopClipsWrapBothWaysAndTheDefaultClipPlaysAtStart) {
  AnimationState* spin = animation->AddClip("Spin", 0.75f, WrapMode::Loop);
  animation->Play("Spin");
  // Four frames make 1 second, which wraps at 0.75 to 0.25; the two backward frames below reach
  // -0.25, which wraps to 0.5.
  Frames(4);
  EXPECT_FLOAT_EQ(spin->time, 0.25f);
  EXPECT_TRUE(animation->IsPlaying("Spin"));
  spin->speed = -1;
  Frames(2);
  EXPECT_FLOAT_EQ(spin->time, 0.5f);

  auto* idle = Node::Create("Idle")->AddComponent<Animation>();
  idle->AddClip("Breathe", 2);
  idle->clip = "Breathe";
  auto* still = Node::Create("Still")->AddComponent<Animation>();
  still->AddClip("Breathe", 2);
  still->clip = "Breathe";
  // Everything else matches the Idle node, so this flag alone accounts for the clip not starting.
  still->playAutomatically = false;
  Frames(1);
  EXPECT_TRUE(idle->IsPlaying("Breathe"));
  EXPECT_FLOAT_EQ(idle->states.Find("Breathe")->time, 0.25f) << "started, then stepped in the same frame";
  EXPECT_FALSE(still->isPlaying());
}

TEST(AnimatorTest, ClipsAreFoundByNameFirstOfTheSameName) {
  Engine engine{test::VirtualClock()};
  auto* animator = Node::Create("Dealer")->AddComponent<Animator>();
  EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);
  ASSERT_TRUE(ConvertField(FieldValue(std::string("Deal:0.5,Shuffle:2:loop,Deal:1")), animator->controller));
  RuntimeAnimatorController* controller = animator->runtimeAnimatorController();
  ASSERT_NE(controller, nullptr);
  const auto clips = controller->animationClips();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(controller->FindClip("Deal"), clips[0]);
  EXPECT_FLOAT_EQ(controller->FindClip("Deal")->length, 0.5f);
  EXPECT_EQ(controller->FindClip("Shuffle")->wrapMode, WrapMode::Loop);
  EXPECT_EQ(controller->FindClip("Fold"), nullptr);

  // In turn: no length, a blank length, no name, a length that is not a number, a negative one, an
  // unknown wrap mode, a trailing comma.
  for (const char* bad : {"Deal", "Deal:", ":1", "Deal:x", "Deal:-1", "Deal:1:bounce", "Deal:1,"})
    EXPECT_FALSE(ParseClipList(bad)) << bad;
  EXPECT_TRUE(ParseClipList("")->empty());
}

}  // namespace
}  // namespace kiln
