/*
 * Drives the audio manager from Lua and checks that scripts see the state the C++ side holds. A
 * first chunk starts the music, C++ steps frames until it plays, and short chunks in the same Lua
 * state then read the manager, its source and its clip.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Node.h"
#include "script/LuaManager.h"
#include "services/GameAudioManager.h"
#include "tests/script/ScriptedContent.h"
#include "tests/support/AudioFiles.h"

namespace corvid::test {
namespace {

// Scripts on a packed app with one music clip in a bundle.
class GameAudioScript : public ScriptedContent {
 protected:
  void SetUp() override {
    audioFiles = {{"music.ogg", MakeAudio(AudioFormat::Ogg, 1.5, 8000, 2)}};
    Open();
    // A failed ASSERT inside StartScripts leaves only that function; this wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartScripts());
  }
};

TEST_F(GameAudioScript, ScriptsPlayMusicAndReadTheClipAndSource) {
  // audio is a global on purpose, as the later chunks use it. A chunk that returns nothing reads
  // as ok:nil.
  ASSERT_EQ(Run(R"(
    audio = GameAudioManager.Instance
    audio:SetAudioVolume(0, 0.5)
    audio:PlayGameAudio('Assets/Audio/music.ogg', 0, 1))"),
            "ok:nil")
      << log.Dump();
  ASSERT_TRUE(RunUntil([] {
    auto* m = Corvid::GameAudioManager::Instance();
    return m->BgAudio && m->BgAudio->isPlaying();
  })) << log.Dump();
  // Order matters: the chunk that switches the music off comes after those that need it playing.
  // Samples are counted per channel: 1.5 seconds at 8000 give 12000, not 24000 for stereo.
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"return audio:GetAudioVolume(0) == 0.5 and audio.BGMVolume == 0.5", "ok:true"},
      {"return audio.BgAudio.isPlaying and audio.BgAudio.loop and audio.BgAudio.volume == 0.5", "ok:true"},
      {"local c = audio.BgAudio.clip return table.concat({c.length, c.channels, c.frequency, c.samples}, ',')",
       "ok:1.5,2,8000,12000"},
      {"return audio.IsBgMusicEnable and audio.maxSoundPool == 3", "ok:true"},
      {"audio:BgMusicEnable(false) return audio.BgAudio.isPlaying or audio.IsBgMusicEnable", "ok:false"},
      {"return audio:GetAudioVolume(7)", "ok:0"},
      {"local c = kiln.Node.Find('GameManager'):GetComponent('kiln.AudioSource') return c == audio.BgAudio",
       "ok:true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.result) << c.code;
  // The one error comes from asking for the volume of type 7.
  EXPECT_EQ(log.Count(kiln::LogLevel::Error, "no this audio type!"), 1u);
}

}  // namespace
}  // namespace corvid::test
