/*
 * Checks the audio manager's stored settings and then its playback of encoded clips. The settings
 * tests start engines one after another over the same data folder, so a later run can read what an
 * earlier one stored. The playback tests pack clips into the app and step frames until the music
 * source, or the lists of used and free effect sources, reach the expected state. The manager is
 * fetched through Instance once an engine is up, and fetched again after the engine is replaced.
 */
#include "services/GameAudioManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ContentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Corvid::GameAudioManager;
using kiln::AudioSource;

// Has to match the manager's log text as it stands, odd grammar included, because the tests count
// lines by it.
constexpr const char* kNoSuchType = "no this audio type!";

// Audio sources alive on the manager's node that are not being destroyed.
size_t LiveSources(const GameAudioManager& manager) {
  size_t n = 0;
  // Destruction is deferred, so a source already given up can still be listed and must not be
  // counted.
  for (const auto& c : manager.node()->components())
    if (dynamic_cast<AudioSource*>(c.get()) && !c->destroyPending()) ++n;
  return n;
}

// The settings alone: a store in a folder of the test's own.
class AudioSettings : public ::testing::Test {
 protected:
  // The folder belongs to the fixture, so a second Start finds the settings of the first. The new
  // engine is built before the assignment drops an old one, which is why the tests call
  // engine.reset() before starting again.
  void Start() {
    auto options = VirtualClock(10);
    options.persistentData = dir / "data";
    engine = std::make_unique<kiln::Engine>(options);
  }
  LogCapture log;
  TempDir dir;
  // Declared last and so destroyed first, while the folder and the log capture still exist.
  std::unique_ptr<kiln::Engine> engine;
};

struct StoredCase {
  const char* name;
  // An empty optional means the key is absent before the manager is created, which differs from a
  // stored 0.
  std::optional<int> bgMusic, efMusic;
  std::optional<float> bgVolume, efVolume;
  bool wantBgMusic, wantEfMusic;
  float wantBgVolume, wantEfVolume;
};

TEST_F(AudioSettings, CreationReadsTheFourKeysAndStoresTheAbsentOnes) {
  // Absent keys fall back to on and 0.3. With only the music volume stored as 0.8, the switches
  // become 1 and the effect volume 0.3. A stored effect volume of 0 is kept, not taken for a
  // missing one.
  const StoredCase cases[] = {
      {"first start", {}, {}, {}, {}, true, true, 0.3f, 0.3f},
      {"all stored", 0, 0, 0.8f, 0.1f, false, false, 0.8f, 0.1f},
      {"music volume only", {}, {}, 0.8f, {}, true, true, 0.8f, 0.3f},
      {"switch stored on", 1, 0, {}, 0.0f, true, false, 0.3f, 0.0f},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    kiln::SettingsStore& settings = engine->settings();
    // The cases share one folder, so the keys written by the previous case have to go first.
    settings.DeleteAll();
    // Tests whether a value is present, not whether it is nonzero, so a 0 is stored as well.
    if (c.bgMusic) settings.SetInt(GameAudioManager::kBgMusicKey, *c.bgMusic);
    if (c.efMusic) settings.SetInt(GameAudioManager::kEfMusicKey, *c.efMusic);
    if (c.bgVolume) settings.SetFloat(GameAudioManager::kBgMusicVolumeKey, *c.bgVolume);
    if (c.efVolume) settings.SetFloat(GameAudioManager::kEfMusicVolumeKey, *c.efVolume);

    GameAudioManager* manager = GameAudioManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->IsBgMusicEnable, c.wantBgMusic);
    EXPECT_EQ(manager->IsEfMusicEnable, c.wantEfMusic);
    EXPECT_FLOAT_EQ(manager->BGMVolume, c.wantBgVolume);
    EXPECT_FLOAT_EQ(manager->SoundVolume, c.wantEfVolume);
    // Every key is present afterwards and holds what the manager uses.
    EXPECT_EQ(settings.GetInt(GameAudioManager::kBgMusicKey, -1), c.wantBgMusic ? 1 : 0);
    // The fallback of -1 is no valid switch value, so a key that was never written shows up as a
    // failure.
    EXPECT_EQ(settings.GetInt(GameAudioManager::kEfMusicKey, -1), c.wantEfMusic ? 1 : 0);
    EXPECT_FLOAT_EQ(settings.GetFloat(GameAudioManager::kBgMusicVolumeKey, -1), c.wantBgVolume);
    EXPECT_FLOAT_EQ(settings.GetFloat(GameAudioManager::kEfMusicVolumeKey, -1), c.wantEfVolume);
    engine.reset();
  }
}

TEST_F(AudioSettings, SwitchesAndVolumesAreStoredAndReadBackByTheNextRun) {
  Start();
  GameAudioManager* manager = GameAudioManager::Instance();
  manager->SetAudioVolume(0, 0.5f);
  manager->SetAudioVolume(2, 0.8f);
  manager->BgMusicEnable(false);
  manager->EfMusicEnable(false);
  EXPECT_FALSE(manager->BgAudio) << "setting the music volume before any music makes no source";
  EXPECT_FLOAT_EQ(manager->GetAudioVolume(0), 0.5f);
  // Set through type 2 and read through type 1: both effect types share one volume, while type 0
  // is the music.
  EXPECT_FLOAT_EQ(manager->GetAudioVolume(1), 0.8f);
  // Ends the first run; what the next manager shows must then come from the store.
  engine.reset();

  Start();
  manager = GameAudioManager::Instance();
  EXPECT_FLOAT_EQ(manager->BGMVolume, 0.5f);
  EXPECT_FLOAT_EQ(manager->SoundVolume, 0.8f);
  EXPECT_FALSE(manager->IsBgMusicEnable);
  EXPECT_FALSE(manager->IsEfMusicEnable);
}

TEST_F(AudioSettings, UnknownAudioTypesLogOneErrorEach) {
  Start();
  GameAudioManager* manager = GameAudioManager::Instance();
  struct Call {
    const char* name;
    std::function<void()> call;
  };
  // Type 1 is valid for volumes but an error for StopGameAudio, which accepts only the music type
  // here.
  const Call calls[] = {
      {"stop an effect type", [&] { manager->StopGameAudio(1); }},
      {"stop type 3", [&] { manager->StopGameAudio(3); }},
      {"volume of type 3", [&] { manager->SetAudioVolume(3, 0.9f); }},
      {"volume of type -1", [&] { manager->SetAudioVolume(-1, 0.9f); }},
      {"query type 3", [&] { EXPECT_EQ(manager->GetAudioVolume(3), 0.0f); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    // Cleared before the call, so the count of one belongs to this case alone.
    log.Clear();
    c.call();
    EXPECT_EQ(log.Count(kiln::LogLevel::Error, kNoSuchType), 1u) << log.Dump();
  }
  EXPECT_FLOAT_EQ(manager->BGMVolume, 0.3f) << "an unknown type changes no volume";
  EXPECT_FLOAT_EQ(manager->SoundVolume, 0.3f);
  // The rejected 0.9 must not reach the store either; the key holds the 0.3 written when the
  // manager was created.
  EXPECT_FLOAT_EQ(engine->settings().GetFloat(GameAudioManager::kBgMusicVolumeKey), 0.3f);

  log.Clear();
  manager->UnLoadAllAudioRes();
  EXPECT_EQ(log.Count("UnLoadAllAudioRes"), 1u);
}

// Clips packed into a bundle of the package, played at ten frames a second.
class AudioPlayback : public ContentFixture {
 protected:
  void SetUp() override {
    // Filled before Open, which packs the files. The last two are bad on purpose: one has only the
    // start of a WAV header, the other is a real Ogg stream cut off after 3000 bytes.
    audioFiles = {{"music.ogg", MakeAudio(AudioFormat::Ogg, 2.0)},
                  {"other.wav", MakeAudio(AudioFormat::Wav, 1.0)},
                  {"click.wav", MakeAudio(AudioFormat::Wav, 0.5)},
                  {"noise.wav", "RIFF but no sound in it"},
                  {"cut.ogg", MakeAudio(AudioFormat::Ogg, 1.0).substr(0, 3000)}};
    Open();
    manager = GameAudioManager::Instance();
    ASSERT_NE(manager, nullptr);
  }
  // Steps frames until the named clip plays. The name is needed because the previous music may
  // still be playing while the new clip loads. The null check comes first, as there is no source
  // before the first music request.
  bool MusicPlaying(const std::string& name) {
    return RunUntil([&] { return manager->BgAudio && manager->BgAudio->isPlaying() && ClipIs(name); });
  }
  // Needs BgAudio to be set. A source without a clip gives false, since dynamic_cast of null is
  // null.
  bool ClipIs(const std::string& name) {
    auto* clip = dynamic_cast<kiln::EncodedAsset*>(manager->BgAudio->clip());
    return clip && clip->sourcePath() == name;
  }
  // Succeeds at once on an empty list, so it relies on PlaySound listing its source as used before
  // the clip has loaded.
  bool EffectsDone() { return RunUntil([&] { return manager->usedSoundList.empty(); }); }

  GameAudioManager* manager = nullptr;
};

TEST_F(AudioPlayback, MusicLoopsAndTheSameClipIsNotRestarted) {
  manager->SetAudioVolume(0, 0.5f);
  manager->PlayGameAudio("Assets/Audio/music.ogg", 0, 1);
  ASSERT_TRUE(MusicPlaying("Assets/Audio/music.ogg")) << log.Dump();
  EXPECT_TRUE(manager->BgAudio->loop);
  EXPECT_FLOAT_EQ(manager->BgAudio->volume, 0.5f) << "the volume set before any music";
  RunFrames(5);
  const double position = manager->BgAudio->time();
  // Five frames of a tenth of a second make about 0.5 seconds; the lower bound allows for one
  // frame less.
  EXPECT_GT(position, 0.4);

  manager->PlayBGM("Assets/Audio/music.ogg");
  RunFrames(2);
  EXPECT_TRUE(manager->BgAudio->isPlaying());
  EXPECT_GT(manager->BgAudio->time(), position) << "asking for the playing clip again does not restart it";
  // Thirty frames are three seconds, longer than the clip's two, so music that did not loop would
  // have ended.
  RunFrames(30);
  EXPECT_TRUE(manager->BgAudio->isPlaying()) << "music loops past the clip's end";

  manager->PlayBGM("Assets/Audio/other.wav");
  ASSERT_TRUE(MusicPlaying("Assets/Audio/other.wav")) << log.Dump();
  EXPECT_LT(manager->BgAudio->time(), 0.25) << "another clip starts from its beginning";
  EXPECT_EQ(LiveSources(*manager), 1u) << "one music source throughout";

  manager->BgMusicEnable(false);
  RunFrames(3);
  EXPECT_FALSE(manager->BgAudio->isPlaying());
  const double paused = manager->BgAudio->time();
  manager->BgMusicEnable(true);
  EXPECT_TRUE(manager->BgAudio->isPlaying());
  // Exact equality holds because no frame runs between resuming and reading the time.
  EXPECT_DOUBLE_EQ(manager->BgAudio->time(), paused) << "enabling resumes where the music paused";
  EXPECT_EQ(engine->settings().GetInt(GameAudioManager::kBgMusicKey), 1);

  manager->StopGameAudio(0);
  EXPECT_FALSE(manager->BgAudio->isPlaying());
}

TEST_F(AudioPlayback, OverlappingEffectsGrowThePoolThenShrinkItBackToThree) {
  // Alternates types 1 and 2 to show that both draw on the same pool.
  for (int i = 0; i < 5; ++i) manager->PlayGameAudio("Assets/Audio/click.wav", 1 + i % 2, 1);
  EXPECT_EQ(manager->usedSoundList.size(), 5u);
  EXPECT_TRUE(manager->canUsedSoundList.empty());
  // The sources are listed before they play, so this waits until the five sounds overlap.
  ASSERT_TRUE(RunUntil([&] {
    for (const auto& s : manager->usedSoundList)
      if (!s || !s->isPlaying()) return false;
    return true;
  })) << log.Dump();
  manager->SetAudioVolume(1, 0.6f);
  for (const auto& s : manager->usedSoundList) EXPECT_FLOAT_EQ(s->volume, 0.6f);

  ASSERT_TRUE(EffectsDone()) << log.Dump();
  // Five sources finish but three stay for reuse; the extra frame below lets the pending
  // destruction of the others happen.
  EXPECT_EQ(manager->canUsedSoundList.size(), 3u);
  RunFrames(1);
  EXPECT_EQ(LiveSources(*manager), 3u) << "the two extra sources are destroyed";
  EXPECT_EQ(manager->audioClipDic.size(), 1u);

  // The pool is reused rather than grown again.
  manager->PlaySound("Assets/Audio/click.wav", 2);
  EXPECT_EQ(manager->canUsedSoundList.size(), 2u);
  ASSERT_TRUE(EffectsDone());
  EXPECT_EQ(manager->canUsedSoundList.size(), 3u);
  EXPECT_EQ(LiveSources(*manager), 3u);
}

TEST_F(AudioPlayback, EffectsEndAfterTheirLengthOverPitch) {
  manager->PlaySound("Assets/Audio/other.wav", 2);
  // Counting starts when the sound plays, so loading time is left out. The empty check guards the
  // index.
  ASSERT_TRUE(RunUntil([&] { return !manager->usedSoundList.empty() && manager->usedSoundList[0]->isPlaying(); }));
  const int64_t started = engine->time().frameCount();
  ASSERT_TRUE(EffectsDone());
  // One second at double pitch: five frames of a tenth of a second (and one to notice).
  EXPECT_NEAR(static_cast<double>(engine->time().frameCount() - started), 5, 1);
}

TEST_F(AudioPlayback, ASecondRequestWhileLoadingSharesTheLoad) {
  // No frame runs between these three requests, so the later two arrive while the first is still
  // loading.
  manager->PlaySound("Assets/Audio/click.wav", 1);
  manager->PlayBGM("Assets/Audio/click.wav");
  manager->PlaySound("Assets/Audio/click.wav", 1);
  ASSERT_TRUE(MusicPlaying("Assets/Audio/click.wav")) << log.Dump();
  ASSERT_TRUE(EffectsDone());
  EXPECT_EQ(log.Count("Load BundledAsset Assets/Audio/click.wav."), 1u) << log.Dump();
  ASSERT_EQ(manager->audioClipDic.size(), 1u);
  // Music and cache must hold the same clip object, not two decoded copies.
  EXPECT_EQ(manager->audioClipDic.begin()->second.get(), manager->BgAudio->clip());

  // A cached clip plays without another load, and unloading keeps the cache.
  manager->UnLoadAllAudioRes();
  manager->PlaySound("Assets/Audio/click.wav", 1);
  ASSERT_TRUE(EffectsDone());
  // The log was not cleared, so a count of one covers the whole test and proves there was no
  // second load.
  EXPECT_EQ(log.Count("Load BundledAsset Assets/Audio/click.wav."), 1u);
  EXPECT_EQ(manager->audioClipDic.size(), 1u);
}

TEST_F(AudioPlayback, ClipsThatAreNoAudioOrMissingPlayNothingAndFreeTheirSource) {
  struct BadClip {
    const char* path;
    const char* logged;
    size_t times;  // a clip is decoded once for both requests; each request looks the path up
  };
  const BadClip clips[] = {
      {"Assets/Audio/noise.wav", "cannot decode Assets/Audio/noise.wav: not audio", 1},
      {"Assets/Audio/cut.ogg", "cannot decode Assets/Audio/cut.ogg", 1},
      {"Assets/Audio/none.wav", "FileNotFoundException Assets/Audio/none.wav", 2},
      {"", nullptr, 0},
  };
  for (const BadClip& c : clips) {
    SCOPED_TRACE(c.path);
    log.Clear();
    manager->PlaySound(c.path, 1);
    manager->PlayBGM(c.path);
    ASSERT_TRUE(EffectsDone()) << log.Dump();
    // EffectsDone waits only for the effect; these frames give the failed music request time to
    // finish too.
    RunFrames(2);
    // The music source is expected to exist even though its clip never played.
    EXPECT_FALSE(manager->BgAudio->isPlaying());
    // Stays at one through the cases because a failed effect returns its source before the next
    // case takes it again.
    EXPECT_EQ(manager->canUsedSoundList.size(), 1u) << "the source went back to the pool";
    if (c.logged) {
      EXPECT_EQ(log.Count(c.logged), c.times) << log.Dump();
    }
  }
}

}  // namespace
}  // namespace corvid::test
