/*
 * Checks how an audio source moves between playing, paused and stopped as engine frames advance a
 * virtual clock. The fixture owns both the engine and the current clip, and a source is given that
 * clip as a raw pointer, so a test decides when the clip dies. Source() hands back a silent source
 * that has already lived through one frame; the tests then start it, step frames and read
 * isPlaying() and time().
 */
#include "engine/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/EncodedAsset.h"
#include "engine/Node.h"
#include "engine/SceneComponents.h"
#include "engine/SceneFile.h"
#include "tests/engine/TestSupport.h"
#include "tests/support/AudioFiles.h"

namespace kiln {
namespace {

using corvid::test::AudioFormat;
using corvid::test::MakeAudio;

// Quarter-second frames over a one-second clip.
class AudioSourceTest : public ::testing::Test {
 protected:
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
  AudioSource* Source(std::string bytes) {
    // Assigning here destroys the previous clip, so in a loop of cases the source from the case
    // before loses its sound.
    clip = std::make_unique<EncodedAsset>("tone", AssetType::AudioClip, "Assets/Audio/tone.wav", std::move(bytes));
    auto* source = Node::Create("Speaker")->AddComponent<AudioSource>();
    // Switched off before the first frame runs, so that only an explicit Play() starts the sound.
    source->playOnAwake = false;
    source->SetClip(clip.get());
    Frames(1);
    return source;
  }
  Engine engine{test::VirtualClock(4)};
  std::unique_ptr<EncodedAsset> clip;
};

struct PlayCase {
  const char* name;
  float pitch;
  bool loop;
  int frames;
  bool playing;
  // Position in the clip, frames * 0.25 * pitch: 7 frames at half pitch give 0.875, and 5 looping
  // frames give 1.25, which wraps to 0.25. A source that ran off the end reports 0.
  double time;
};

TEST_F(AudioSourceTest, PlayingFollowsTheClockPitchAndClipLength) {
  const PlayCase cases[] = {
      {"just before the end", 1, false, 3, true, 0.75},
      {"at the end it stops", 1, false, 4, false, 0},
      {"double pitch ends in half the time", 2, false, 2, false, 0},
      {"double pitch midway", 2, false, 1, true, 0.5},
      {"half pitch still playing", 0.5f, false, 7, true, 0.875},
      {"half pitch ends after two seconds", 0.5f, false, 8, false, 0},
      {"a loop wraps around", 1, true, 5, true, 0.25},
      {"zero pitch holds", 0, false, 10, true, 0},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSource* source = Source(MakeAudio(AudioFormat::Ogg, 1.0));
    source->pitch = c.pitch;
    source->loop = c.loop;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Frames(c.frames);
    EXPECT_EQ(source->isPlaying(), c.playing);
    EXPECT_NEAR(source->time(), c.time, 1e-6);
  }
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndStopRewinds) {
  AudioSource* source = Source(MakeAudio(AudioFormat::Wav, 1.0));
  source->Play();
  Frames(2);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  // Eight frames are two seconds, twice the clip's length, so a pause that let time run on would
  // show.
  Frames(8);
  EXPECT_DOUBLE_EQ(source->time(), 0.5);
  source->UnPause();
  Frames(1);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_DOUBLE_EQ(source->time(), 0.75);
  source->Stop();
  EXPECT_DOUBLE_EQ(source->time(), 0);
  source->UnPause();
  EXPECT_FALSE(source->isPlaying()) << "only a paused source resumes";
}

TEST_F(AudioSourceTest, NothingPlaysWithoutAClipOfAudio) {
  // Capture starts before the clip is handed over, so the warning is counted whether setting the
  // clip or playing it logs it.
  test::LogCapture logs;
  AudioSource* source = Source("not a sound");
  source->Play();
  Frames(1);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(logs.Count(LogLevel::Warning, "cannot decode Assets/Audio/tone.wav"), 1u);

  source->SetClip(nullptr);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ADestroyedClipStopsThePlayingSource) {
  AudioSource* source = Source(MakeAudio(AudioFormat::Wav, 1.0));
  source->Play();
  // The source was given a bare pointer to this clip and has to drop it by the next frame.
  clip.reset();
  Frames(1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, FieldsComeFromSceneFiles) {
  RegisterSceneComponents();
  const auto description = ParseNodeTemplate(
      R"({"name": "Speaker", "components": [{"type": "kiln.AudioSource",
          "fields": {"volume": 0.5, "pitch": 1.5, "loop": true, "playOnAwake": false, "clip": ""}}]})",
      "Speaker.prefab");
  Node* node = BuildNode(description, engine.CreateScene("Room"), nullptr);
  ASSERT_NE(node, nullptr);
  auto* source = node->GetComponent<AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
  EXPECT_FLOAT_EQ(source->pitch, 1.5f);
  EXPECT_TRUE(source->loop);
  EXPECT_FALSE(source->playOnAwake);
  EXPECT_EQ(source->clip(), nullptr);
}

}  // namespace
}  // namespace kiln
