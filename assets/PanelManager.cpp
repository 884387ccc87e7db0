/*
 * Opens, replaces and closes UI panels and keeps the history for going back. CreatePanel and
 * OnChangePanel both start CreatePanelTask, which closes the old panel if asked, loads a template,
 * copies it under a parent and initialises a LuaBehaviour on the copy. OnChangePanel can also
 * record how a panel was opened, and OnBackPanel reopens it from that record by the same route.
 * AddPanelAssets gives assets to the combat cache or to the current panel, so m_currentPanel
 * decides who receives them.
 */
#include "assets/PanelManager.h"

#include <exception>
#include <utility>

#include "assets/LuaBehaviour.h"
#include "assets/ResourceManager.h"
#include "assets/TemplateCopy.h"
#include "base/Debug.h"
#include "engine/EncodedAsset.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/ui/Root.h"
#include "script/LuaState.h"
#include "strata/Asset.h"
#include "strata/Versions.h"

namespace Corvid {

namespace {

kiln::Handle<PanelManager> g_instance;

constexpr std::string_view kBundlePrefix = "Assets/AssetBundle/";

// substr stops at the end of a shorter text, which then simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

kiln::Transform* TaggedTransform(const char* tag) {
  kiln::Node* node = kiln::Engine::Current()->FindWithTag(tag);
  return node ? node->transform() : nullptr;
}

}  // namespace

PanelManager* PanelManager::Instance() {
  // Searches again whenever the handle is empty, so a destroyed manager is replaced by the next
  // one found.
  if (!g_instance) g_instance = kiln::Engine::Current()->FindComponent<PanelManager>();
  return g_instance.get();
}

PanelManager::~PanelManager() = default;

LuaBehaviour* PanelManager::CurrentPanel() const { return m_currentPanel.get(); }

void PanelManager::Awake() {
  // A missing tag leaves a null parent, and panels meant for it are then created without one.
  GUIOneparent = TaggedTransform("GuiOne");
  GUITwoparent = TaggedTransform("GuiTwo");
}

void PanelManager::Start() { resMgr = ResManager(); }

kiln::ui::Root* PanelManager::mRoot() {
  if (!m_root)
    if (kiln::Node* hall = kiln::Engine::Current()->Find("UI_Hall")) m_root = hall->GetComponent<kiln::ui::Root>();
  return m_root.get();
}

void PanelManager::CreatePanel(const std::string& name, bool showProgress, bool firstGUI, LuaBind::Function f,
                               LuaBind::Table table, bool closeLastPanel) {
  StartTask(CreatePanelTask(name, showProgress, firstGUI ? GUIOneparent : GUITwoparent, std::move(f), std::move(table),
                            closeLastPanel));
}

void PanelManager::OnChangePanel(const std::string& name, bool showProgress, bool backCurrentPanel,
                                 LuaBind::Function f, LuaBind::Table table) {
  if (backCurrentPanel) {
    // The list may hold a name twice, while the map keeps one record per name, the latest.
    BackPanelNames.push_back(name);
    // The record keeps its own handles: the task gets copies of them.
    auto data = std::make_shared<PanelData>(PanelData{name, showProgress, LuaBind::Function(f.ref().Copy()),
                                                      LuaBind::Table(table.ref().Copy())});
    PanelDataDic[name] = std::move(data);
  }
  StartTask(CreatePanelTask(name, showProgress, GUIOneparent, std::move(f), std::move(table), true));
}

void PanelManager::OnBackPanel() {
  if (!m_currentPanel || BackPanelNames.empty()) return;
  const std::string current = m_currentPanel->PanelName;
  std::string target;
  // Pops names until one differs from the open panel. With [A, B] and B open, B goes along with
  // its record and A becomes the target; OnChangePanel then pushes A again, leaving [A].
  while (!BackPanelNames.empty()) {
    std::string name = std::move(BackPanelNames.back());
    BackPanelNames.pop_back();
    if (name == current) {
      RemovePanelData(name);
      continue;
    }
    if (name.empty()) continue;
    target = std::move(name);
    break;
  }
  if (target.empty()) return;
  std::shared_ptr<PanelData> record = GetPanelData(target);
  if (!record) return;
  // The local shared_ptr keeps the record alive after its map entry goes, so its function and
  // table can be moved out. Reopening stores a fresh record.
  RemovePanelData(target);
  OnChangePanel(record->Name, record->ShowProgress, true, std::move(record->Func), std::move(record->Lt));
}

void PanelManager::CloseCurrentPanel() {
  if (LuaBehaviour* panel = m_currentPanel.get()) panel->OnClosePanel();
}

void PanelManager::ClosePanel(const std::string& name) {
  try {
    if (kiln::Node* panel = GetPanel(name)) kiln::Destroy(panel);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("ClosePanel:") + e.what());
  }
}

kiln::Node* PanelManager::GetPanel(const std::string& name) const { return kiln::Engine::Current()->Find(name); }

kiln::Transform* PanelManager::GetPanelTransform(const std::string& name) const {
  kiln::Node* panel = GetPanel(name);
  return panel ? panel->transform() : nullptr;
}

std::shared_ptr<PanelData> PanelManager::GetPanelData(std::string_view key) const {
  auto it = PanelDataDic.find(key);
  return it == PanelDataDic.end() ? nullptr : it->second;
}

void PanelManager::AddPanelData(const std::string& key, std::shared_ptr<PanelData> data) {
  PanelDataDic[key] = std::move(data);
}

void PanelManager::RemovePanelData(std::string_view key) {
  if (auto it = PanelDataDic.find(key); it != PanelDataDic.end()) PanelDataDic.erase(it);
}

void PanelManager::SetCurrentPanelIsNull(const kiln::Transform* parent) {
  if (parent != GUIOneparent.get()) m_currentPanel.reset();
}

bool PanelManager::AddPanelAssets(const AssetHandle& asset, std::string path) {
  Strata::Versions::GetActualPath(path);
  // "Assets/AssetBundle/Spine/hero" becomes "Spine/hero", the form the tests below compare
  // against.
  if (StartsWith(path, kBundlePrefix)) path.erase(0, kBundlePrefix.size());
  if (StartsWith(path, "UIShader")) return true;
  if (isCombatCache && (StartsWith(path, "Spine") || StartsWith(path, "Skill") || StartsWith(path, "Combat"))) {
    AddCombatCache(asset, path);
    return true;
  }
  if (LuaBehaviour* panel = m_currentPanel.get()) {
    panel->AddAssets(asset, path);
    return true;
  }
  // Tells the caller that neither the cache nor a panel took the asset.
  return false;
}

void PanelManager::AddCombatCache(const AssetHandle& asset, const std::string& /*path*/) {
  // Counts additions, as each is matched by one Release: an asset added three times is released
  // three times.
  if (asset) ++cacheBundle[asset];
}

void PanelManager::ClearCombatCacheAsset() {
  // The member is emptied before the releases, so anything they set off that touches the cache
  // does not disturb the map being walked.
  auto cached = std::exchange(cacheBundle, {});
  for (auto& [asset, count] : cached)
    for (int i = 0; i < count; ++i) asset->Release();
  isCombatCache = false;
}

kiln::Task PanelManager::CreatePanelTask(std::string name, bool /*showProgress*/, kiln::Handle<kiln::Transform> parent,
                                         LuaBind::Function f, LuaBind::Table table, bool closeLastPanel) {
  panelProgress = 0;
  if (closeLastPanel) {
    CloseCurrentPanel();
    co_await kiln::EndOfFrame();
  }
  std::shared_ptr<Strata::Asset> asset = Strata::Asset::LoadAsync(name, kiln::AssetType::NodeTemplate);
  if (asset) co_await *asset;
  auto* nodeTemplate = asset ? asset->Get<kiln::EncodedAsset>() : nullptr;
  // A null asset also gives a null template, so the first test keeps status from being read
  // through a null pointer.
  if (!nodeTemplate || asset->status != Strata::LoadableStatus::SuccessToLoad) {
    GiveBackUnheld(asset);
    co_await kiln::EndOfFrame();
    co_return;
  }
  kiln::Handle<kiln::Node> panel = CopyTemplate(*nodeTemplate, name, parent ? parent->node() : nullptr, "CreatePanel");
  if (!panel) {
    GiveBackUnheld(asset);
    co_return;
  }
  if (!closeLastPanel) co_await kiln::EndOfFrame();
  // The copy may have been destroyed during the wait, so it is tested again before a component is
  // added.
  if (!panel || panel->destroyPending()) {
    GiveBackUnheld(asset);
    co_return;
  }
  auto* behaviour = panel->AddComponent<LuaBehaviour>();
  // Set before OnInit, so that assets added while the panel initialises reach it through
  // AddPanelAssets.
  if (closeLastPanel) m_currentPanel = behaviour;
  behaviour->OnInit(asset, name, std::move(table));
  // A panel under another parent is current only while OnInit runs.
  if (closeLastPanel && parent.get() != GUIOneparent.get()) m_currentPanel.reset();
  if (f) {
    // Runs after OnInit, so the script receives an initialised panel. A failed call is logged and
    // the task goes on.
    LuaState::LogFailure(f.Call(panel.get()), panel.get());
  }
  Debug::Log("StartCreatePanel------>>>>" + name);
  co_await kiln::EndOfFrame();
}

}  // namespace Corvid
