/*
 * Makes the audio manager scriptable by registering its singleton base first and then the class
 * that names that base. Fields are bound as plain properties, so a script that assigns BGMVolume
 * changes just the field; SetAudioVolume also updates the live source and the settings store.
 * BgAudio is read through its handle on each access.
 */
#include <string>

#include "script/lua/LuaBind.h"
#include "services/GameAudioManager.h"

namespace Corvid {

void BindGameAudioClasses(lua_State* L) {
  using M = GameAudioManager;
  LuaBind::BindSingleton<Singleton<M>, kiln::Behaviour>(L, "Singleton<GameAudioManager>");
  LuaBind::Class<M>(L, "GameAudioManager")
      .Base<Singleton<M>>()
      .Property("IsBgMusicEnable", &M::IsBgMusicEnable)
      .Property("IsEfMusicEnable", &M::IsEfMusicEnable)
      .Property("BGMVolume", &M::BGMVolume)
      .Property("SoundVolume", &M::SoundVolume)
      .Property("maxSoundPool", &M::maxSoundPool)
      .ReadOnly("BgAudio", [](M& m) { return m.BgAudio.get(); })
      .Method("PlayGameAudio", &M::PlayGameAudio)
      .Method("PlayBGM", &M::PlayBGM)
      .Method("PlaySound", &M::PlaySound)
      .Method("BgMusicEnable", &M::BgMusicEnable)
      .Method("EfMusicEnable", &M::EfMusicEnable)
      .Method("StopGameAudio", &M::StopGameAudio)
      .Method("SetAudioVolume", &M::SetAudioVolume)
      .Method("GetAudioVolume", &M::GetAudioVolume)
      .Method("UnLoadAllAudioRes", &M::UnLoadAllAudioRes);
}

}  // namespace Corvid
