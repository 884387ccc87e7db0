/*
 * Fetches the configuration in two steps: a bundled XML file supplies the URLs, then a web request
 * per URL supplies the game settings. The finish callback runs only after settings were applied,
 * so every other ending leaves the loading scene where it is.
 */
#include <exception>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/Singleton.h"
#include "engine/TextAsset.h"
#include "engine/WebRequest.h"
#include "services/LocalizationManager.h"
#include "strata/Asset.h"
#include "update/GameConfig.h"
#include "update/LoadingScene.h"

namespace Corvid {

kiln::Task LoadingScene::LoadLocalHttpConfig(std::function<void()> finishCb) {
  auto asset = Strata::Asset::LoadAsync("Assets/Config/config.xml", kiln::AssetType::Text);
  if (asset) co_await *asset;
  const auto* text = asset ? asset->Get<kiln::TextAsset>() : nullptr;
  if (!text) {
    Debug::LogError("加载配置文件出错");
    co_return;
  }
  Debug::Log(text->bytes());
  std::vector<std::string> urls;
  try {
    urls = GameConfig::SelfUrls(text->bytes());
  } catch (const std::exception& e) {
    Debug::LogError(std::string("加载配置文件出错 ") + e.what());
    co_return;
  }
  for (const std::string& url : urls) {
    AppConst::UpdateURL = url;
    // Each URL's task gets its own copy of the callback.
    StartTask(LoadGameConfig(finishCb));
  }
}

kiln::Task LoadingScene::LoadGameConfig(std::function<void()> finishCb) {
  const std::string url = AppConst::ServerConfigUrl();
  Debug::Log("加载游戏配置! url=>" + url);
  auto request = kiln::WebRequest::Get(url);
  co_await *request;
  if (const std::string error = request->error(); !error.empty()) {
    request.reset();
    Debug::LogError("游戏配置加载失败! " + error);
    ShowMsgTips(Singleton1<LocalizationManager>::Instance().GetOpeningStr("SystemBoxContent_5"));
    co_await kiln::WaitSeconds(2);
    // Network errors retry without limit, two seconds apart, as a new task that takes the callback
    // along.
    StartTask(LoadGameConfig(std::move(finishCb)));
    co_return;
  }
  const std::string xml = request->text();
  request.reset();
  Debug::Log("地址 " + xml);
  AppConst::GameConfigXml = xml;
  try {
    GameConfig::Apply(xml);
  } catch (const std::exception& e) {
    // Unlike a network error, unusable settings are not requested again, and the callback is not
    // run.
    Debug::LogError(std::string("游戏配置加载失败 Error") + e.what());
    co_return;
  }
  if (finishCb) finishCb();
}

}  // namespace Corvid
