/*
 * Drives the start-up screen as a chain of tasks and button clicks. Start launches CheckResUpdate,
 * which either goes straight to OnDownloadOver or asks through the message box; accepting runs
 * DownLoadAsync, and declining quits. A failed download asks again and returns to the size check,
 * while a finished one continues to the configuration step, whose callback loads NextScene.
 * Widgets are looked up by path on every use, and a missing one is skipped silently, so a wrong
 * path shows up as a widget that doesn't change.
 */
#include "update/LoadingScene.h"

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/Singleton.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "platform/SDKManager.h"
#include "services/LocalizationManager.h"
#include "strata/DownloadVersions.h"
#include "strata/GetDownloadSize.h"
#include "strata/Scene.h"
#include "strata/Utility.h"
#include "strata/Versions.h"

namespace Corvid {

namespace {
LocalizationManager& Strings() { return Singleton1<LocalizationManager>::Instance(); }
}  // namespace

void LoadingScene::Start() {
  kiln::Engine& engine = *kiln::Engine::Current();
  AppConst::ScreenWidth = engine.screen().width();
  AppConst::ScreenHeight = engine.screen().height();
  StartTask(CheckResUpdate());
}

void LoadingScene::StartUpdate() { StartTask(CheckResUpdate()); }

kiln::Task LoadingScene::CheckResUpdate() {
  auto size = Strata::Versions::GetDownloadSizeAsync();
  co_await *size;
  // Nothing left to fetch, so the player is not asked and the configuration step starts at once.
  if (size->totalSize <= 0) {
    Debug::LogFormat("Update finish with {0} files.", size->result.size());
    OnDownloadOver();
    co_return;
  }
  const std::string sizeText = Strata::Utility::FormatBytes(size->totalSize);
  Debug::LogFormat("{0} count files has being updated.", sizeText);
  // This coroutine ends as soon as the box is up; the flow resumes from a click. The download list
  // is therefore captured by copy, because `size` is gone by then.
  ShowSystemBox(
      Strings().FormatOpeningStr("SystemBoxContent_1", {sizeText}),
      [this, downloads = size->result] { StartTask(DownLoadAsync(downloads)); },
      [this] { Quit("the download was declined"); });
}

// The list is taken by value so that it lives in the coroutine frame across the waits; a reference
// could outlive the caller's copy.
kiln::Task LoadingScene::DownLoadAsync(std::vector<Strata::DownloadInfo> downloads) {
  SetDownLoadingProgress(0);
  ShowVersion();
  auto batch = Strata::Versions::DownloadAsync(downloads);
  // Polled once a frame rather than awaited, so that the slider can follow the progress.
  while (!batch->isDone()) {
    SetDownLoadingProgress(batch->progress);
    co_await kiln::NextFrame();
  }
  if (batch->error.empty()) {
    // The loop may end before it has shown the last progress value, so the bar is filled
    // explicitly.
    SetDownLoadingProgress(1);
    OnDownloadOver();
    co_return;
  }
  Debug::Log(batch->error);
  // A retry goes through the size check again instead of reusing the old list, so the player is
  // asked anew about what is still missing.
  ShowSystemBox(Strings().GetOpeningStr("SystemBoxContent_4"), [this] { StartUpdate(); },
                [this] { Quit("the retry after a failed download was declined"); });
}

void LoadingScene::OnDownloadOver() {
  // The scene name is copied into the callback, which runs only after the game configuration has
  // been applied.
  StartTask(LoadLocalHttpConfig([next = NextScene] { Strata::Scene::LoadAsync(next, {}, false); }));
}

// Shares one box with ShowSystemBoxMid, so each of the two sets the visibility of all three
// buttons; otherwise buttons from the previous use would remain.
void LoadingScene::ShowSystemBox(const std::string& text, std::function<void()> sureAction,
                                 std::function<void()> cancelAction) {
  SetActive(SystemBox, true);
  SetText(LabelAt(BoxContentLb), text);
  SetActive(BoxMidConfirmBtn, false);
  SetActive(BoxCancelBtn, true);
  SetActive(BoxConfirmBtn, true);
  SetText(Caption(CancelLb, BoxCancelBtn), Strings().GetOpeningStr("取消"));
  SetText(Caption(ConfirmLb, BoxConfirmBtn), Strings().GetOpeningStr("确定"));
  OnClick(BoxConfirmBtn, std::move(sureAction));
  OnClick(BoxCancelBtn, std::move(cancelAction));
}

void LoadingScene::ShowSystemBoxMid(const std::string& text, std::function<void()> sureAction) {
  SetActive(SystemBox, true);
  SetText(LabelAt(BoxContentLb), text);
  SetActive(BoxCancelBtn, false);
  SetActive(BoxConfirmBtn, false);
  SetActive(BoxMidConfirmBtn, true);
  SetText(Caption(MidConfirmLb, BoxMidConfirmBtn), Strings().GetOpeningStr("确定"));
  OnClick(BoxMidConfirmBtn, std::move(sureAction));
}

void LoadingScene::ShowMsgTips(const std::string& tips) {
  // Without this, an older tip's timer would hide the newer one early: with tips at 0 s and 0.6 s,
  // the second would vanish at 1 s after only 0.4 s.
  if (m_tip) StopTask(m_tip);
  m_tip = StartTask(Tip(tips));
}

kiln::Task LoadingScene::Tip(std::string tips) {
  SetText(LabelAt(TipsContentLb), tips);
  SetActive(SystemTips, true);
  co_await kiln::WaitSeconds(1);
  SetActive(SystemTips, false);
  // Zero means that no tip is running, so the next ShowMsgTips does not stop a task that has
  // already ended.
  m_tip = 0;
}

void LoadingScene::SetDownLoadingProgress(float progress) {
  if (kiln::Node* group = NodeAt(DownloadGroup); group && !group->activeSelf()) group->SetActive(true);
  if (kiln::Node* node = NodeAt(DownloadProgress))
    if (auto* slider = node->GetComponent<kiln::ui::Slider>()) slider->SetValue(progress);
}

// Joins the first two ';' fields with the manifests' version and drops further fields. "3;1.0.2"
// with "7" gives "版本:3.1.0.2.7": no second ';' exists, so `end` is npos and the oversized length
// is clamped to the rest of the string. Without any ';' the string is used whole.
std::string LoadingScene::VersionText(const std::string& appVersion, const std::string& manifestsVersion) {
  const size_t split = appVersion.find(';');
  if (split == std::string::npos) return "版本:" + appVersion + "." + manifestsVersion;
  const size_t end = appVersion.find(';', split + 1);
  return "版本:" + appVersion.substr(0, split) + "." + appVersion.substr(split + 1, end - split - 1) + "." +
         manifestsVersion;
}

void LoadingScene::ShowVersion() {
  SDKManager* sdk = SDKManager::Instance();
  SetText(LabelAt(VersionLb), VersionText(sdk ? sdk->GetAppVersion() : std::string(),
                                          Strata::Versions::ManifestsVersion()));
}

void LoadingScene::Quit(const std::string& reason) {
  Debug::Log(reason + "; quitting");
  kiln::Engine::Current()->Quit();
}

// Paths start at a root of this component's scene and may pass hidden nodes: the box starts hidden.
kiln::Node* LoadingScene::NodeAt(const std::string& path) const {
  kiln::Scene* scene = node() ? node()->scene() : nullptr;
  if (path.empty() || !scene) return nullptr;
  const std::string_view whole = std::string_view(path).substr(path.front() == '/' ? 1 : 0);
  const size_t slash = whole.find('/');
  const std::string_view rootName = whole.substr(0, slash);
  // For "Canvas/SystemBox/Content" the root name is "Canvas" and the rest goes to FindChild.
  // Several roots may share a name, so a root lacking the child does not end the search.
  for (const auto& root : scene->roots())
    if (root->name() == rootName)
      if (kiln::Node* found = slash == std::string_view::npos ? root.get() : root->FindChild(whole.substr(slash + 1)))
        return found;
  return nullptr;
}

kiln::ui::Label* LoadingScene::LabelAt(const std::string& path) const {
  kiln::Node* node = NodeAt(path);
  return node ? node->GetComponent<kiln::ui::Label>() : nullptr;
}

kiln::ui::Label* LoadingScene::Caption(std::string& captionField, const std::string& buttonPath) {
  if (kiln::ui::Label* label = LabelAt(captionField)) return label;
  kiln::Node* button = NodeAt(buttonPath);
  kiln::ui::Label* found = button ? kiln::ui::FindLabelUnder(*button) : nullptr;
  if (found) captionField = found->node()->Path();
  return found;
}

void LoadingScene::SetText(kiln::ui::Label* label, const std::string& text) const {
  if (label) label->text = text;
}

void LoadingScene::SetActive(const std::string& path, bool active) const {
  if (kiln::Node* node = NodeAt(path)) node->SetActive(active);
}

void LoadingScene::OnClick(const std::string& buttonPath, std::function<void()> action) {
  kiln::Node* node = NodeAt(buttonPath);
  auto* button = node ? node->GetComponent<kiln::ui::Button>() : nullptr;
  if (!button) return;
  // The box is reused, so handlers left from an earlier question would otherwise run along with
  // the new one.
  button->RemoveAllListeners();
  button->AddListener([this, action = std::move(action)] {
    if (action) action();
    SetActive(SystemBox, false);
  });
}

}  // namespace Corvid
