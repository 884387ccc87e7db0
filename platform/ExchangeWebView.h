#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/WebView.h"

// Shows the exchange page or the exchange-record page in the native web view on its node, laid over the
// rectangle that the two marker nodes mark in the panel. Reached through its node's methods (scripts' node
// messages), not as a script class.
class ExchangeWebView : public kiln::Behaviour {
 public:
  enum class showEnum { none = 0, ex = 1, exRecord = 2 };

  // The markers; scene files name them by their paths below this node.
  kiln::Handle<kiln::Node> _topLeft, _bottomRight;
  std::string topLeftPath, bottomRightPath;

  kiln::Handle<kiln::WebView> _webView;
  kiln::Rect _rect;
  showEnum show = showEnum::none;
  bool isShow = false;

  void ShowExURL(const std::string& url) { ShowURL(url, showEnum::ex); }
  void ShowRecordURL(const std::string& url) { ShowURL(url, showEnum::exRecord); }
  kiln::Task IEWaitShow(std::string url);

  void Awake() override;
  void OnDisable() override;

 private:
  void ShowURL(const std::string& url, showEnum which);
};
