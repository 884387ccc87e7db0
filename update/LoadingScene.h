#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "strata/DownloadInfo.h"

namespace kiln {
class Node;
namespace ui {
class Label;
}
}  // namespace kiln

namespace Corvid {

// The loading scene's controller: makes sure every bundle of the loaded manifests is present (asking before
// it downloads anything), reads the server configuration, then loads the next scene. It owns the scene's
// message box, tip line, progress bar and version label. Widget fields are node paths from a root of its
// own scene ("Canvas/SystemBox/Content").
class LoadingScene : public kiln::Behaviour {
 public:
  std::string NextScene;
  std::string SystemBox, BoxContentLb;
  std::string BoxConfirmBtn, ConfirmLb, BoxCancelBtn, CancelLb, BoxMidConfirmBtn, MidConfirmLb;
  std::string SystemTips, TipsContentLb;
  std::string DownloadGroup, DownloadProgress, VersionLb;

  void Start() override;

  void StartUpdate();
  kiln::Task CheckResUpdate();
  kiln::Task DownLoadAsync(std::vector<Strata::DownloadInfo> downloads);
  void OnDownloadOver();
  void ShowSystemBox(const std::string& text, std::function<void()> sureAction, std::function<void()> cancelAction);
  void ShowSystemBoxMid(const std::string& text, std::function<void()> sureAction);
  void ShowMsgTips(const std::string& tips);
  void SetDownLoadingProgress(float progress);
  void ShowVersion();
  // Logs why the app ends here, then asks the engine to quit.
  void Quit(const std::string& reason);

  // The configuration steps (the second file).
  kiln::Task LoadLocalHttpConfig(std::function<void()> finishCb);
  kiln::Task LoadGameConfig(std::function<void()> finishCb);

  // The version label's text for the platform's version string ("3;1.0.2") and the manifests' versions.
  static std::string VersionText(const std::string& appVersion, const std::string& manifestsVersion);

 private:
  kiln::Node* NodeAt(const std::string& path) const;
  kiln::ui::Label* LabelAt(const std::string& path) const;
  // The caption label of a button: the field's node, else (filled in on first use) the first label under it.
  kiln::ui::Label* Caption(std::string& captionField, const std::string& buttonPath);
  void SetText(kiln::ui::Label* label, const std::string& text) const;
  void SetActive(const std::string& path, bool active) const;
  // Replaces the button's click handlers with the action followed by hiding the box.
  void OnClick(const std::string& buttonPath, std::function<void()> action);
  kiln::Task Tip(std::string tips);

  kiln::TaskId m_tip = 0;
};

}  // namespace Corvid
