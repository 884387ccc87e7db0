#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Singleton.h"
#include "engine/AudioSource.h"
#include "engine/Task.h"

struct lua_State;

namespace Corvid {

// Background music and sound effects by asset path: one looping music source, a pool of effect sources
// that grows on demand and shrinks back to maxSoundPool, clips cached by name for the run, and the player's
// switches and volumes in the settings store. Frame thread only.
class GameAudioManager : public Singleton<GameAudioManager> {
 public:
  static constexpr const char* kBgMusicKey = "QuillbrookBGMusicKey";
  static constexpr const char* kEfMusicKey = "QuillbrookEFMusicKey";
  static constexpr const char* kBgMusicVolumeKey = "QuillbrookBGMusicVKey";
  static constexpr const char* kEfMusicVolumeKey = "QuillbrookEFMusicVKey";
  static constexpr float kDefaultVolume = 0.3f;

  bool IsBgMusicEnable = true;
  bool IsEfMusicEnable = true;
  float BGMVolume = kDefaultVolume;
  float SoundVolume = kDefaultVolume;
  kiln::Handle<kiln::AudioSource> BgAudio;
  std::vector<kiln::Handle<kiln::AudioSource>> canUsedSoundList;
  std::vector<kiln::Handle<kiln::AudioSource>> usedSoundList;
  std::map<std::string, kiln::Handle<kiln::Object>, std::less<>> audioClipDic;
  int maxSoundPool = 3;

  // Type 0 is music; any other type is an effect.
  void PlayGameAudio(const std::string& name, int audioType, float pitch);
  // A clip that is already playing on the music source goes on undisturbed.
  void PlayBGM(const std::string& name);
  void PlaySound(const std::string& name, float pitch);
  void BgMusicEnable(bool isEnable);
  void EfMusicEnable(bool isEnable);
  void StopGameAudio(int audioType);
  void SetAudioVolume(int audioType, float volume);
  float GetAudioVolume(int audioType) const;
  // Clips stay cached for the run; this only says it was asked.
  void UnLoadAllAudioRes();

  void Awake() override;

 private:
  using Play = std::function<void(kiln::Object* clip)>;
  // Calls play with the named clip (cached, or loaded through the package and then cached); never when
  // there is no such clip.
  kiln::Task StartPlayGameAudio(std::string name, Play play);
  kiln::Task PlaySoundOn(kiln::Handle<kiln::AudioSource> source, std::string name, float pitch);
  kiln::AudioSource* AddSource();
  void GiveBack(const kiln::Handle<kiln::AudioSource>& source);
  static bool KnownEffect(int audioType) { return audioType == 1 || audioType == 2; }
};

// Registers GameAudioManager and its singleton base for scripts.
void BindGameAudioClasses(lua_State* L);

}  // namespace Corvid
