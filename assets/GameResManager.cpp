/*
 * Loads assets and builds nodes from templates, while making sure that somebody answers for each
 * template reference. A loaded asset is first offered to the panel manager; for templates the
 * answer is kept in a flag, which decides whether the new node's LuaBehaviour holds the reference
 * or it is given back when no node came out. Synchronous calls do this in one go, asynchronous
 * ones in tasks that keep scene objects by handle, because those may be destroyed while the task
 * waits. Room picture bundles follow another path: their addresses gather in loadedResList until
 * UnLoadAllGameRes.
 */
#include "assets/GameResManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "assets/AssetBundleManager.h"
#include "assets/LuaBehaviour.h"
#include "assets/PanelManager.h"
#include "assets/TemplateCopy.h"
#include "base/AppConst.h"
#include "base/Debug.h"
#include "engine/AssetBundle.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/TextAsset.h"
#include "engine/ui/Texture.h"
#include "script/LuaState.h"
#include "strata/Asset.h"
#include "util/Util.h"

namespace Corvid {

namespace {

kiln::Handle<GameResManager> g_instance;

constexpr const char* kNotFound = "资源没找到";

// Compares the whole path exactly; a kept entry does not cover paths that merely begin with it.
bool IsKeptAlive(std::string_view path) {
  const auto& kept = AppConst::KeepAliveAsset;
  return std::find(kept.begin(), kept.end(), path) != kept.end();
}

// True when the panel manager took the reference (a kept-alive path counts as taken).
bool Offer(const std::shared_ptr<Strata::Asset>& asset, const std::string& path) {
  // Reported as taken so that no caller gives the reference back, which is what keeps the asset
  // loaded.
  if (IsKeptAlive(path)) return true;
  PanelManager* panels = PanelManager::Instance();
  // False without a panel manager or when it declines; the reference is then still the caller's
  // concern.
  return panels && panels->AddPanelAssets(asset, path);
}

// Adds the panel component to a created node: it holds the template's reference when nobody else took it.
void Attach(kiln::Node& copy, bool behaviour, const std::shared_ptr<Strata::Asset>& asset, bool taken,
            LuaBind::Table table) {
  if (!behaviour) return;
  // A taken reference is passed as null: OnInit would count it in the component's bundle, and it
  // would be released twice, once there and once by its first holder.
  copy.AddComponent<LuaBehaviour>()->OnInit(taken ? nullptr : asset, std::string(), std::move(table));
}

// A template that gave no node: a reference nobody took would never go back.
void ReleaseUnheld(const std::shared_ptr<Strata::Asset>& asset, bool taken) {
  if (!taken) GiveBackUnheld(asset);
}

}  // namespace

GameResManager* GameResManager::Instance() {
  // The handle reads empty once the component is destroyed, so the next call searches the scenes
  // again.
  if (!g_instance) g_instance = kiln::Engine::Current()->FindComponent<GameResManager>();
  return g_instance.get();
}

GameResManager::AssetHandle GameResManager::LoadAsset(const std::string& path, kiln::AssetType type) {
  AssetHandle asset = Strata::Asset::Load(path, type);
  if (!asset || !asset->asset) {
    Debug::Log(kNotFound);
    // Nothing will use what gave no object.
    GiveBackUnheld(asset);
    return nullptr;
  }
  // Offered before the status is checked, so the panel can hold an asset even when the caller gets
  // null for it.
  Offer(asset, path);
  return asset->status == Strata::LoadableStatus::SuccessToLoad ? asset : nullptr;
}

kiln::Object* GameResManager::Loaded(const std::string& path, kiln::AssetType type) {
  AssetHandle asset = LoadAsset(path, type);
  return asset ? asset->asset.get() : nullptr;
}

kiln::TextAsset* GameResManager::LoadAsyncTxt(const std::string& path) {
  // Loads synchronously, and gives null when the object is not a text asset.
  return dynamic_cast<kiln::TextAsset*>(Loaded(path, kiln::AssetType::Text));
}

void GameResManager::SetTexture(const std::string& path, kiln::ui::Texture* widget) {
  // For example, "Icons/Coin" loads "Assets/AssetBundle/Icons/Coin.png".
  kiln::Object* texture = LoadTexture("Assets/AssetBundle/" + path + ".png");
  if (texture && widget) widget->SetMainTexture(texture);
}

void GameResManager::CreateTexture(int gameID, kiln::ui::Texture* widget) {
  StartTask(CreateTextureTask(gameID, widget));
}

// The widget is a handle because it may be destroyed during the download; it is tested again
// before use.
kiln::Task GameResManager::CreateTextureTask(int gameID, kiln::Handle<kiln::ui::Texture> widget) {
  const std::string id = std::to_string(gameID);
  Debug::LogWarning("StartCreateTexture gameID=>" + id);
  // For gameID 12 the part after the data path is "Game_12/Images/Hall_Room_12.kiln3d". The same
  // string is the cache key, so lookup, download and deletion must all use it unchanged.
  const std::string address =
      "file:///" + AppConst::DataPath() + "Game_" + id + "/Images/Hall_Room_" + id + ".kiln3d";
  if (!AssetBundleManager::GetAssetBundle(address)) {
    // A failed download ends this task with it (its error is logged there); the texture stays as it was.
    co_await AssetBundleManager::DownloadAssetBundle(address, 0);
  }
  kiln::AssetBundle* bundle = AssetBundleManager::GetAssetBundle(address);
  if (!bundle) co_return;
  // Recorded whether the bundle was cached or has just been downloaded, so UnLoadAllGameRes
  // deletes it in both cases.
  loadedResList.push_back(address);
  kiln::Object* texture = bundle->LoadAsset(bundle->mainAssetName(), kiln::AssetType::Texture);
  if (widget && texture) widget->SetMainTexture(texture);
}

void GameResManager::LoadAsync(const std::string& path, kiln::AssetType type, LuaBind::Function f) {
  try {
    auto callback = std::make_shared<LuaBind::Function>(std::move(f));
    AssetHandle asset = Strata::Asset::LoadAsync(path, type, [callback](const AssetHandle& loaded) {
      if (*callback && loaded && loaded->asset) LuaState::LogFailure(callback->Call(loaded->asset.get()), nullptr);
    });
    // Offered as soon as the load has started, so the reference goes to the panel open at the
    // request and not to one opened later.
    if (asset) Offer(asset, path);
  } catch (const std::exception&) {
    // A load that cannot start calls nothing.
  }
}

void GameResManager::CreateGameObject(const std::string& name, kiln::Node* parent, LuaBind::Function f,
                                      bool behaviour, LuaBind::Table table) {
  StartTask(CreateGameObjectTask(name, parent, std::move(f), behaviour, std::move(table)));
}

kiln::Task GameResManager::CreateGameObjectTask(std::string name, kiln::Handle<kiln::Node> parent,
                                                LuaBind::Function f, bool behaviour, LuaBind::Table table) {
  AssetHandle asset = Strata::Asset::LoadAsync(name, kiln::AssetType::NodeTemplate);
  // Settled before the first wait, for the same reason; the flag is needed again after the waits.
  const bool taken = asset && Offer(asset, name);
  if (asset) co_await *asset;
  auto* nodeTemplate = asset ? asset->Get<kiln::EncodedAsset>() : nullptr;
  co_await kiln::EndOfFrame();
  // The parent handle is read only now, after the waits, and gives null if that node was destroyed
  // meanwhile.
  kiln::Node* copy = nodeTemplate ? CopyTemplate(*nodeTemplate, name, parent.get(), "CreateGameObject") : nullptr;
  if (!copy) {
    ReleaseUnheld(asset, taken);
    co_return;
  }
  // The component is bound before f runs, so the callback meets a node whose table is already in
  // place. When no node was made, f is not called.
  Attach(*copy, behaviour, asset, taken, std::move(table));
  if (f) LuaState::LogFailure(f.Call(copy), copy);
}

kiln::Node* GameResManager::SyncCreateGameObject(const std::string& name, kiln::Node* parent, bool behaviour,
                                                 LuaBind::Table table) {
  AssetHandle asset = Strata::Asset::Load(name, kiln::AssetType::NodeTemplate);
  if (!asset) return nullptr;
  const bool taken = Offer(asset, name);
  auto* nodeTemplate = asset->Get<kiln::EncodedAsset>();
  kiln::Node* copy = nodeTemplate ? CopyTemplate(*nodeTemplate, name, parent, "SyncCreateGameObject") : nullptr;
  if (copy)
    Attach(*copy, behaviour, asset, taken, std::move(table));
  else
    ReleaseUnheld(asset, taken);
  return copy;
}

void GameResManager::SetGameParents(kiln::Node* gameui, kiln::Node* effect) {
  Debug::Log("SetGameParents=>" + (gameui ? gameui->name() : std::string("null")) + " / ==>" +
             (effect ? effect->name() : std::string("null")));
  GameUiParent = gameui;
  GameEffectParent = effect;
}

void GameResManager::UnLoadAllGameRes() {
  // The list is emptied before the first deletion, so an address added meanwhile lands in the new
  // list and is not lost.
  for (const std::string& address : std::exchange(loadedResList, {})) AssetBundleManager::DeleteAssetBundle(address);
}

std::string GameResManager::GetFileName(std::string_view path) { return Util::GetFileName(path); }

}  // namespace Corvid
