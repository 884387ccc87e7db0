#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/PanelData.h"
#include "base/Base.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "script/lua/Function.h"
#include "script/lua/Table.h"
#include "script/lua/Ref.h"

namespace Strata {
class Asset;
}

namespace kiln {
class Node;
class Transform;
namespace ui {
class Root;
}
}  // namespace kiln

namespace Corvid {

class LuaBehaviour;
class ResourceManager;

// Creates the panels scripts ask for under the two layer parents (tagged "GuiOne" and "GuiTwo"), keeps the
// current full-screen panel and a stack of panels to go back to, and decides which panel holds the
// references of assets loaded while it is open.
class PanelManager : public Manager {
 public:
  using AssetHandle = std::shared_ptr<Strata::Asset>;

  std::vector<kiln::Handle<LuaBehaviour>> Panels;
  std::map<std::string, std::shared_ptr<PanelData>, std::less<>> PanelDataDic;
  std::vector<std::string> BackPanelNames;
  kiln::Handle<ResourceManager> resMgr;
  kiln::Handle<kiln::Transform> GUIOneparent, GUITwoparent;
  LuaBind::Ref downloadWWW;  // whatever the scripts keep there
  float panelProgress = 0;
  bool isCombatCache = false;
  std::map<AssetHandle, int> cacheBundle;

  // The first panel manager of the loaded scenes, kept until it is destroyed.
  static PanelManager* Instance();

  LuaBehaviour* CurrentPanel() const;
  // The hall's widget root, on the node "UI_Hall"; found on first use.
  kiln::ui::Root* mRoot();

  void CreatePanel(const std::string& name, bool showProgress, bool firstGUI, LuaBind::Function f,
                   LuaBind::Table table, bool closeLastPanel);
  void OnChangePanel(const std::string& name, bool showProgress, bool backCurrentPanel, LuaBind::Function f,
                     LuaBind::Table table);
  void OnBackPanel();
  void CloseCurrentPanel();
  void ClosePanel(const std::string& name);
  kiln::Node* GetPanel(const std::string& name) const;
  kiln::Transform* GetPanelTransform(const std::string& name) const;

  std::shared_ptr<PanelData> GetPanelData(std::string_view key) const;
  void AddPanelData(const std::string& key, std::shared_ptr<PanelData> data);
  void RemovePanelData(std::string_view key);
  void SetCurrentPanelIsNull(const kiln::Transform* parent);

  // Offers a loaded asset's reference: true when a panel or the combat cache took it, or when it is
  // never tracked ("UIShader"); false when nobody holds it.
  bool AddPanelAssets(const AssetHandle& asset, std::string path);
  void SetCombatState(bool isCache) { isCombatCache = isCache; }
  void AddCombatCache(const AssetHandle& asset, const std::string& path);
  void ClearCombatCacheAsset();

  void Awake() override;
  void Start() override;
  ~PanelManager() override;

 private:
  kiln::Task CreatePanelTask(std::string name, bool showProgress, kiln::Handle<kiln::Transform> parent,
                             LuaBind::Function f, LuaBind::Table table, bool closeLastPanel);

  kiln::Handle<LuaBehaviour> m_currentPanel;
  kiln::Handle<kiln::ui::Root> m_root;
};

}  // namespace Corvid
