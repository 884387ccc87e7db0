/*
 * Describes the asset classes to the Lua scripts, one helper per class, with BindAssetsClasses
 * running the helpers in turn. Most entries forward straight to the C++ method; lambdas stand
 * where a script's call has another shape, such as an optional type name or a property that loads.
 * A bundle download cannot hand its result back at once, so it becomes a task on the script
 * manager plus a small shared record. The task writes that record and the script polls it through
 * isDone and error.
 */
#include "assets/AssetsBindings.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/AssetLoadManager.h"
#include "assets/ResourceManager.h"
#include "base/ScriptError.h"
#include "engine/AssetBundle.h"
#include "engine/AssetType.h"
#include "engine/EncodedAsset.h"
#include "engine/TextAsset.h"
#include "script/LuaManager.h"
#include "script/lua/LuaBind.h"
#include "strata/Asset.h"

namespace Corvid {

namespace {

// Scripts name types as the engine does ("TextAsset", "Texture2D"); nil or "" is whatever the entry is.
kiln::AssetType TypeOf(const std::optional<std::string>& name) {
  // Nil and "" both become Any, so a script that passes an explicit nil as the type gets the entry
  // as it is.
  if (!name || name->empty()) return kiln::AssetType::Any;
  if (auto type = kiln::AssetTypeFromName(*name)) return *type;
  // A misspelt name raises an error in the script instead of quietly loading the entry as Any.
  throw ScriptError("unknown asset type '" + *name + "'");
}

void BindAssetBundle(lua_State* L) {
  using kiln::AssetBundle;
  LuaBind::Class<AssetBundle>(L, "kiln.AssetBundle")
      .Base<kiln::Object>()
      .Method("LoadAsset", [](AssetBundle& b, const std::string& name) { return b.LoadAsset(name); },
              [](AssetBundle& b, const std::string& name, const std::optional<std::string>& type) {
                // The name is resolved before the bundle is touched, so an unknown type raises
                // without starting a load.
                return b.LoadAsset(name, TypeOf(type));
              })
      .ReadOnly("mainAsset",
                [](AssetBundle& b) -> kiln::Object* { return b.mainAssetName().empty() ? nullptr : b.LoadMainAsset(); })
      .Method("Unload", [](AssetBundle& b, bool unloadAllLoadedObjects) { b.Unload(unloadAllLoadedObjects); });
}

// What a script waits on (coroutine.www) for one DownloadAssetBundle.
struct BundleDownloadWait {
  // Stays false while the download runs, and turns true on success and on a caught failure alike;
  // a script tells the two apart by error.
  bool done = false;
  std::string error;
};

// The wait record and the address are taken by value: they live in the coroutine's frame, since
// the caller's arguments may be gone when the task resumes.
kiln::Task RunDownload(std::shared_ptr<BundleDownloadWait> wait, std::string address, int priority) {
  try {
    co_await AssetBundleManager::DownloadAssetBundle(std::move(address), priority);
  } catch (const std::exception& e) {
    // Keeps the failure inside the task and hands it to the script as text. It is written before
    // done, so a script that sees isDone can read error at once.
    wait->error = e.what();  // logged by the download already
  }
  wait->done = true;
}

// Runs on the script manager, so that the scripts' own coroutines and this task end together.
std::shared_ptr<BundleDownloadWait> StartDownload(const std::string& address, int priority) {
  LuaManager* manager = LuaManager::Instance();
  // Raised in the calling script before any record exists; without a manager nothing would run the
  // task, and a wait on it would not end.
  if (!manager) throw ScriptError("DownloadAssetBundle: no script manager runs");
  auto wait = std::make_shared<BundleDownloadWait>();
  // The task and the returned pointer share one record, so it outlives whichever of the two goes
  // first.
  manager->StartTask(RunDownload(wait, address, priority));
  return wait;
}

void BindAssetBundleManager(lua_State* L) {
  using M = AssetBundleManager;
  LuaBind::Class<BundleDownloadWait>(L, "Corvid.AssetBundleManager.Download")
      .ReadOnly("isDone", &BundleDownloadWait::done)
      .ReadOnly("error", &BundleDownloadWait::error);
  // DownloadAssetBundle has two script forms: the address alone downloads with priority 0, and the
  // address with a number passes that number on. Both return the wait record, not the bundle; a
  // script fetches that with GetAssetBundle afterwards.
  LuaBind::Class<M>(L, "Corvid.AssetBundleManager")
      .Static("GetAssetBundle", &M::GetAssetBundle)
      .Static("AddAssetBundle", &M::AddAssetBundle)
      .Static("DeleteAssetBundle", &M::DeleteAssetBundle)
      .Static("DeleteAllAssetBundle", &M::DeleteAllAssetBundle)
      .Static("SyncLoadAssetBundle", &M::SyncLoadAssetBundle)
      .Static("DownloadAssetBundle", [](const std::string& address) { return StartDownload(address, 0); },
              &StartDownload)
      .Static("UnloadAll", &M::UnloadAll)
      .StaticReadOnly("listAssetBundleDownloaded", [] { return M::listAssetBundleDownloaded; });
}

void BindResourceManager(lua_State* L) {
  using R = ResourceManager;
  LuaBind::Class<R>(L, "Corvid.ResourceManager")
      .Base<kiln::Behaviour>()
      .Method("initialize", &R::initialize)
      .Method("GetSystemBoxBundle", &R::GetSystemBoxBundle)
      .Method("LoadBundle", &R::LoadBundle);
}

void BindAssetLoadManager(lua_State* L) {
  using A = AssetLoadManager;
  using Base = Singleton1<A>;
  using Handle = A::AssetHandle;
  // Scripts co-own the shared instance, so SetNull cannot pull it from under a script that holds it.
  LuaBind::Class<Base>(L, "Singleton1<Corvid.AssetLoadManager>")
      .StaticReadOnly("Instance", [] { return Base::Instance().shared_from_this(); })
      .Static("SetNull", &Base::SetNull);
  // The Get functions are static in C++ but are bound as methods, so scripts call them on the
  // instance, which the lambdas ignore. They take a handle, while the Load methods need the object
  // itself.
  LuaBind::Class<A>(L, "Corvid.AssetLoadManager")
      .Base<Base>()
      .Constructor<>()
      .Method("GetPrefab", [](A&, const Handle& h) { return A::GetPrefab(h); })
      .Method("GetTexture", [](A&, const Handle& h) { return A::GetTexture(h); })
      .Method("GetSprite", [](A&, const Handle& h) { return A::GetSprite(h); })
      .Method("GetText", [](A&, const Handle& h) { return A::GetText(h); })
      .Method("GetMaterial", [](A&, const Handle& h) { return A::GetMaterial(h); })
      .Method("GetAudioClip", [](A&, const Handle& h) { return A::GetAudioClip(h); })
      .Method("GetVideo", [](A&, const Handle& h) { return A::GetVideo(h); })
      .Method("LoadPrefab", &A::LoadPrefab)
      .Method("LoadTexture", &A::LoadTexture)
      .Method("LoadSpite", &A::LoadSpite)
      .Method("LoadText", &A::LoadText)
      .Method("LoadMaterial", &A::LoadMaterial)
      .Method("LoadAudioClip", &A::LoadAudioClip)
      .Method("LoadVideoClip", &A::LoadVideoClip)
      .Method("LoadAsyncPrefab", &A::LoadAsyncPrefab)
      .Method("LoadAsyncTexture", &A::LoadAsyncTexture)
      .Method("LoadAsyncSprite", &A::LoadAsyncSprite)
      .Method("LoadAsyncText", &A::LoadAsyncText)
      .Method("LoadAsyncAudioClip", &A::LoadAsyncAudioClip)
      .Method("LoadAsyncVideoClip", &A::LoadAsyncVideoClip);
}

}  // namespace

void BindAssetsClasses(lua_State* L) {
  BindAssetBundle(L);
  BindAssetBundleManager(L);
  BindResourceManager(L);
  BindAssetLoadManager(L);
}

}  // namespace Corvid
