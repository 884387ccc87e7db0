/*
 * Registers the loading scene type with the engine's component registry and then installs the
 * factory for the default text asset source.
 */
#include "update/UpdateRegistration.h"

#include "engine/ComponentRegistry.h"
#include "update/BundledTextAssetSource.h"
#include "update/LoadingScene.h"

namespace Corvid {

void RegisterUpdate() {
  // The strings are separate from the C++ identifiers, so renaming a member leaves its registered
  // key unchanged.
  kiln::ComponentRegistry::Instance()
      .Register<LoadingScene>("Corvid.LoadingScene")
      .Field("NextScene", &LoadingScene::NextScene)
      .Field("SystemBox", &LoadingScene::SystemBox)
      .Field("BoxContentLb", &LoadingScene::BoxContentLb)
      .Field("BoxConfirmBtn", &LoadingScene::BoxConfirmBtn)
      .Field("ConfirmLb", &LoadingScene::ConfirmLb)
      .Field("BoxCancelBtn", &LoadingScene::BoxCancelBtn)
      .Field("CancelLb", &LoadingScene::CancelLb)
      .Field("BoxMidConfirmBtn", &LoadingScene::BoxMidConfirmBtn)
      .Field("MidConfirmLb", &LoadingScene::MidConfirmLb)
      .Field("SystemTips", &LoadingScene::SystemTips)
      .Field("TipsContentLb", &LoadingScene::TipsContentLb)
      .Field("DownloadGroup", &LoadingScene::DownloadGroup)
      .Field("DownloadProgress", &LoadingScene::DownloadProgress)
      .Field("VersionLb", &LoadingScene::VersionLb);
  // A factory is passed, not an instance: each call of the lambda builds a new source, owned by
  // whoever receives the pointer.
  TextAssetSource::SetDefault([]() -> std::unique_ptr<TextAssetSource> { return std::make_unique<BundledTextAssetSource>(); });
}

}  // namespace Corvid
