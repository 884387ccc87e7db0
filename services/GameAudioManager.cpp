/*
 * Plays one looping music source and a pool of effect sources, loading clips asynchronously.
 * PlayBGM and PlaySound choose a source and start a task; both get their clip from
 * StartPlayGameAudio, which calls back when it is ready. An effect source sits in usedSoundList
 * until it falls silent, then GiveBack pools or destroys it. Awake reads the switches and volumes
 * from the settings store, and the setters write them back.
 */
#include "services/GameAudioManager.h"

#include <algorithm>

#include "base/Debug.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "strata/Asset.h"

namespace Corvid {

namespace {

constexpr const char* kNoSuchType = "no this audio type!";

kiln::SettingsStore& Settings() { return kiln::Engine::Current()->settings(); }

// A missing key is written as on, so the store holds the default from the first read; ReadVolume
// does the same with 0.3.
bool ReadSwitch(const char* key) {
  if (Settings().HasKey(key)) return Settings().GetInt(key, 1) != 0;
  Settings().SetInt(key, 1);
  return true;
}

float ReadVolume(const char* key) {
  if (Settings().HasKey(key)) return Settings().GetFloat(key, GameAudioManager::kDefaultVolume);
  Settings().SetFloat(key, GameAudioManager::kDefaultVolume);
  return GameAudioManager::kDefaultVolume;
}

}  // namespace

void GameAudioManager::Awake() {
  IsBgMusicEnable = ReadSwitch(kBgMusicKey);
  IsEfMusicEnable = ReadSwitch(kEfMusicKey);
  BGMVolume = ReadVolume(kBgMusicVolumeKey);
  SoundVolume = ReadVolume(kEfMusicVolumeKey);
}

void GameAudioManager::PlayGameAudio(const std::string& name, int audioType, float pitch) {
  // Any nonzero type plays as an effect here, while the volume calls accept only 0, 1 and 2. Music
  // ignores pitch.
  if (audioType == 0)
    PlayBGM(name);
  else
    PlaySound(name, pitch);
}

kiln::AudioSource* GameAudioManager::AddSource() {
  auto* source = node()->AddComponent<kiln::AudioSource>();
  // The clip arrives later, so the source must wait for an explicit Play.
  source->playOnAwake = false;
  return source;
}

void GameAudioManager::PlayBGM(const std::string& name) {
  if (!BgAudio) BgAudio = AddSource();
  StartTask(StartPlayGameAudio(name, [this](kiln::Object* clip) {
    // Loading takes time, so the source may be gone when the clip arrives.
    if (!BgAudio || (BgAudio->clip() == clip && BgAudio->isPlaying())) return;
    BgAudio->SetClip(clip);
    BgAudio->loop = true;
    // Read now rather than when the request was made, so a volume change during loading counts.
    BgAudio->volume = BGMVolume;
    BgAudio->Play();
  }));
}

void GameAudioManager::PlaySound(const std::string& name, float pitch) {
  kiln::Handle<kiln::AudioSource> source;
  // Discards pooled handles whose source is gone until a live one turns up. If none does, a new
  // source is added, so maxSoundPool does not limit how many effects sound at once.
  while (!source && !canUsedSoundList.empty()) {
    source = canUsedSoundList.back();
    canUsedSoundList.pop_back();
  }
  if (!source) source = AddSource();
  // Listed before its clip is loaded, so SetAudioVolume already reaches it.
  usedSoundList.push_back(source);
  StartTask(PlaySoundOn(source, name, pitch));
}

// The parameters are taken by value to live in the coroutine frame. The lambda may refer to them
// because this task awaits the inner one before going on.
kiln::Task GameAudioManager::PlaySoundOn(kiln::Handle<kiln::AudioSource> source, std::string name, float pitch) {
  co_await StartPlayGameAudio(std::move(name), [&](kiln::Object* clip) {
    if (!source) return;
    source->volume = SoundVolume;
    source->loop = false;
    source->SetClip(clip);
    source->Play();
    source->pitch = pitch;
  });
  co_await kiln::WaitUntil([&] { return !source || !source->isPlaying(); });
  // A source whose clip never came is given back too, or it would stay used for good.
  GiveBack(source);
}

void GameAudioManager::GiveBack(const kiln::Handle<kiln::AudioSource>& source) {
  std::erase(usedSoundList, source);
  if (!source) return;
  // With maxSoundPool at 3 and an empty pool, five effects ending together leave three idle
  // sources and destroy two. A negative maximum counts as 0; cast directly it would become a huge
  // size.
  if (canUsedSoundList.size() < static_cast<size_t>(std::max(maxSoundPool, 0)))
    canUsedSoundList.push_back(source);
  else
    kiln::Destroy(source.get());
}

kiln::Task GameAudioManager::StartPlayGameAudio(std::string name, Play play) {
  if (auto it = audioClipDic.find(name); it != audioClipDic.end() && it->second) {
    // A cached clip is also delivered asynchronously, one frame later. It may be destroyed in that
    // frame, hence the handle and the second test.
    kiln::Handle<kiln::Object> clip = it->second;
    co_await kiln::NextFrame();
    if (clip) play(clip.get());
    co_return;
  }
  // The package throws for an empty path; there is nothing to play either way.
  if (name.empty()) co_return;
  // The reference taken here is kept: clips stay loaded for the run.
  std::shared_ptr<Strata::Asset> asset = Strata::Asset::LoadAsync(name, kiln::AssetType::AudioClip);
  if (!asset) co_return;
  co_await *asset;
  auto* clip = asset->Get<kiln::EncodedAsset>();
  if (!clip) co_return;
  clip->LoadAudioData();
  // A second request that loaded meanwhile shares the same asset; the first one to finish caches it.
  audioClipDic.try_emplace(name, clip);
  play(clip);
}

// The position tells the silent cases apart: past 0 the music was paused and resumes, at 0 it
// starts from the beginning.
void GameAudioManager::BgMusicEnable(bool isEnable) {
  if (BgAudio) {
    // Resuming picks the music up where it paused; playing music is not restarted.
    if (!isEnable)
      BgAudio->Pause();
    else if (!BgAudio->isPlaying() && BgAudio->time() > 0)
      BgAudio->UnPause();
    else if (!BgAudio->isPlaying())
      BgAudio->Play();
  }
  IsBgMusicEnable = isEnable;
  Settings().SetInt(kBgMusicKey, isEnable ? 1 : 0);
}

void GameAudioManager::EfMusicEnable(bool isEnable) {
  IsEfMusicEnable = isEnable;
  Settings().SetInt(kEfMusicKey, isEnable ? 1 : 0);
}

void GameAudioManager::StopGameAudio(int audioType) {
  // Only music can be stopped by type; effect types 1 and 2 are reported like unknown ones.
  if (audioType != 0) {
    Debug::LogError(kNoSuchType);
    return;
  }
  if (BgAudio) BgAudio->Stop();
}

void GameAudioManager::SetAudioVolume(int audioType, float volume) {
  if (audioType == 0) {
    BGMVolume = volume;
    if (BgAudio) BgAudio->volume = volume;
    Settings().SetFloat(kBgMusicVolumeKey, volume);
  } else if (KnownEffect(audioType)) {
    SoundVolume = volume;
    // Idle sources are updated along with busy ones, and either list may hold handles whose source
    // is gone.
    for (auto* list : {&canUsedSoundList, &usedSoundList})
      for (const auto& source : *list)
        if (source) source->volume = volume;
    Settings().SetFloat(kEfMusicVolumeKey, volume);
  } else {
    Debug::LogError(kNoSuchType);
  }
}

float GameAudioManager::GetAudioVolume(int audioType) const {
  if (audioType == 0) return BGMVolume;
  if (KnownEffect(audioType)) return SoundVolume;
  // An unknown type returns 0, which a caller cannot tell from a muted volume except by the log.
  Debug::LogError(kNoSuchType);
  return 0;
}

void GameAudioManager::UnLoadAllAudioRes() { Debug::Log("UnLoadAllAudioRes"); }

}  // namespace Corvid
